var s = "a\tb\u00e9\x41"; /* c */ x = 0x1F + 1.5e3; for (;;) { break }
