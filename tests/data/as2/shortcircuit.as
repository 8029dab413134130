function t(v) {
    trace("eval " + v);
    return v;
}
trace(t(true) && t("second"));
trace(t(false) && t("never"));
trace(t(0) || t("fallback"));
trace(t("first") || t("never"));
var nothing = null;
trace(nothing && nothing.prop);
var v = undefined || "default";
trace(v);
if (t(1) > 0 || t(2) > 0) trace("either");
trace(!true);
trace(!0);
trace(1 > 2 ? "yes" : "no");
trace(null == undefined);
trace(null === undefined);
trace(1 == "1");
trace(1 === "1");
trace(1 != 2);
trace(3 >= 3);
trace(2 <= 1);
