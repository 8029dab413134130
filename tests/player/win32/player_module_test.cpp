/*
 * Checks that PlayerModule::fromMemory refuses an image built for another machine and reports
 * WrongMachine, while the unchanged image loads, reports None and gives its control a callable
 * import slot.
 */
#include "player/win32/player_module.h"

#include <gtest/gtest.h>

#include "test_dlls.h"

using tarn::player::LoadError;
using tarn::player::PlayerModule;

namespace {

TEST(PlayerModule, IsMadeOnlyFromALoadableImage)
{
    std::vector<uint8_t> image = tarn::test::testDll(L"tarn_test_imports.dll");
    std::vector<uint8_t> bad = image;
    // The copy differs from the good image only in its machine field, so this is the only cause
    // the refusal can have.
    tarn::test::PeFile {bad}.headers().FileHeader.Machine = IMAGE_FILE_MACHINE_ARMNT;

    LoadError error = LoadError::None;
    EXPECT_EQ(PlayerModule::fromMemory(bad.data(), bad.size(), nullptr, &error), nullptr);
    EXPECT_EQ(error, LoadError::WrongMachine);

    std::unique_ptr<PlayerModule> player = PlayerModule::fromMemory(image.data(), image.size(), nullptr, &error);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(error, LoadError::None);
    // The control's LoadLibraryA import goes through the player's own table.
    auto slot = reinterpret_cast<void* (*)(int)>(player->module().findExport("ImportSlot"));
    // The slot's entry is called as __stdcall, the convention of the LoadLibraryA import it stands
    // in for.
    auto load = reinterpret_cast<void*(__stdcall*)(const char*)>(slot(3));
    EXPECT_EQ(load("C:\\any\\swsupport.dll"), nullptr);
}

} // namespace
