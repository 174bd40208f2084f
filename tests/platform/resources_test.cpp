/*
 * Checks resource lookup, loading and icons against a small table that the test program supplies
 * itself. ProgramResources hands that table to the platform code; the tests then find entries by
 * name and type and compare their bytes or sizes.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/api.h"
#include "platform/win32/resources.h"

namespace {

const unsigned char picture[] = {'G', 'I', 'F', '8', '9', 'a'};
const unsigned char song[] = {1, 2, 3};
const unsigned char icon[] = {0, 0, 1, 0};

}  // namespace

// The table is static so that the returned span stays valid. Each entry ends one past its last
// byte, so "Intro" covers only two of the three song bytes. One id is written as "#117" and
// another as a number, to test both forms.
std::span<const platform::EmbeddedResource> platform::ProgramResources() {
    static const EmbeddedResource table[] = {
        {RT_RCDATA, "#117", picture, picture + sizeof picture},
        {RT_RCDATA, MAKEINTRESOURCEA(125), song, song + sizeof song},
        {"SCRIPT", "Intro", song, song + 2},
        {RT_GROUP_ICON, MAKEINTRESOURCEA(102), icon, icon + sizeof icon},
    };
    return table;
}

namespace {

std::string_view Bytes(HMODULE module, HRSRC resource) {
    const auto* first = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    // The data has no terminating null, so the length has to come from SizeofResource.
    return {first, SizeofResource(module, resource)};
}

TEST(Resources, NamesMatchAsIdsOrCaseInsensitiveStrings) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    struct Case {
        LPCSTR name;
        LPCSTR type;
        // Zero can stand for a miss because no table entry is empty.
        size_t size;  // 0: not found
    };
    const Case cases[] = {
        {"#117", RT_RCDATA, sizeof picture},
        {MAKEINTRESOURCEA(117), RT_RCDATA, sizeof picture},
        {"#125", RT_RCDATA, sizeof song},
        {"intro", "script", 2},
        {"#117", RT_GROUP_ICON, 0},  // right name, wrong type
        {"#0117x", RT_RCDATA, 0},    // not a number
        {"117", RT_RCDATA, 0},       // a string name, not the id
        {"#119", RT_RCDATA, 0},
    };
    for (const Case& c : cases) {
        // A null module means the program itself, so both handles must give the same answers.
        for (HMODULE module : {HMODULE{nullptr}, program}) {
            HRSRC found = FindResourceA(module, c.name, c.type);
            // An id is a number held in a pointer and must not be printed as a string.
            ASSERT_EQ(found != nullptr, c.size != 0) << (IS_INTRESOURCE(c.name) ? "(id)" : c.name);
            if (found != nullptr) {
                EXPECT_EQ(Bytes(module, found).size(), c.size);
            }
        }
    }
    EXPECT_EQ(Bytes(nullptr, FindResourceA(nullptr, "#117", RT_RCDATA)), "GIF89a");
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    // A handle that differs from the program's finds nothing, even for a name that exists.
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(program) + 1),
                            "#117", RT_RCDATA),
              nullptr);
}

TEST(Resources, IconsAreLoadedFromTheTable) {
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102)), nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103)), nullptr);
}

}  // namespace
