// The registry calls on a fresh terminal: byte sizes, failures, names in any
// case, enumeration order, and registry.reg round trips across a restart.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

using Bytes = std::vector<BYTE>;

// The data as a program passes it to RegSetValueExW, low byte first. The size of a string counts
// its terminator: u"VX5" gives 8 bytes with it and 6 without.
Bytes Utf16Bytes(std::u16string_view text, bool terminated = true) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class RegistryTest : public vxtest::EmptyTerminalTest {
protected:
    // Stops the terminal and starts it on the same folder, so later reads see what was loaded from
    // registry.reg. Keys opened before this must not be used afterwards: they have to be opened
    // again.
    void Restart() {
        std::string error;
        vxsim::StopTerminal();
        ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    }
    // Opens the key if it exists and creates it if not; the caller closes it. A failure is
    // recorded with EXPECT because ASSERT can only be used in a function that returns nothing.
    HKEY Create(const char16_t* path) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0,
                                                 nullptr, &key, nullptr));
        return key;
    }
    std::string HiveText() const { return vxtest::ReadHostFile(m_dir.path() + "/registry.reg"); }
};

TEST_F(RegistryTest, QueryReportsSizesAndWritesNothingIntoSmallBuffers) {
    HKEY key = Create(u"Quazenport\\Barcode");
    const Bytes path = Utf16Bytes(u"\\Nand\\QZApp\\");
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"BarcodePath", 0, REG_SZ, path.data(), (DWORD)path.size()));

    DWORD type = 0xdeadbeef, size = 0;
    // With no buffer the call only tells the type and the size: 12 characters and a terminator, 26
    // bytes.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"BarcodePath", nullptr, &type, nullptr, &size));
    EXPECT_EQ(path.size(), size);
    EXPECT_EQ(REG_SZ, type);

    // The filler shows which bytes a call has written.
    Bytes buffer(64, 0xbd);
    type = 0xdeadbeef;
    // One byte too few, 25 for 26: the call fails, puts the needed size in `size` and leaves the
    // buffer alone.
    size = static_cast<DWORD>(path.size() - 1);
    EXPECT_EQ(ERROR_MORE_DATA,
              RegQueryValueExW(key, u"BarcodePath", nullptr, &type, buffer.data(), &size));
    EXPECT_EQ(path.size(), size);
    EXPECT_EQ(REG_SZ, type);  // told with the size, for the second call
    EXPECT_EQ(Bytes(64, 0xbd), buffer);

    // `size` goes in as the buffer's room, 64, and comes out as the bytes stored, 26, so it is set
    // again before each call.
    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, u"BarcodePath", nullptr, &type, buffer.data(), &size));
    EXPECT_EQ(path, Bytes(buffer.begin(), buffer.begin() + size));
    // The first byte after the data still holds the filler, so nothing was written past the 26
    // bytes.
    EXPECT_EQ(0xbd, buffer[size]);

    size = 7;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExW(key, u"Missing", nullptr, &type, buffer.data(), &size));
    // For a missing value the size stays as the caller left it.
    EXPECT_EQ(7u, size);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"Missing"));
    RegCloseKey(key);

    // Starts as something other than null, to show that a failed open sets the key to null.
    HKEY missing = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport\\Nothing", 0, 0, &missing));
    EXPECT_EQ(nullptr, missing);
    // A number that no call gave out as a handle is answered with an error.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(0x4242)));
}

TEST_F(RegistryTest, NamesMatchInAnyCaseAndKeepTheirStoredCase) {
    HKEY key = Create(u"Quazenport\\HotKey");
    DWORD one = 1, two = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"CodePage", 0, REG_DWORD, (BYTE*)&one, 4));
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"QUAZENPORT\\hotkey", 0, 0, &again));
    // Another spelling of the same name, so this replaces the data of "CodePage" and adds no
    // second value.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(again, u"CODEPAGE", 0, REG_DWORD, (BYTE*)&two, 4));
    DWORD value = 0, size = 4, type = 0;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(again, u"codepage", nullptr, &type, (BYTE*)&value, &size));
    EXPECT_EQ(2u, value);

    WCHAR name[32];
    // Goes in as the room in characters, terminator included, and comes out as the length without
    // it: 32 in, 8 out for "CodePage".
    DWORD count = 32;
    EXPECT_EQ(ERROR_SUCCESS,
              RegEnumValueW(again, 0, name, &count, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"CodePage", std::u16string(name, count));
    // Nothing at index 1 proves that the two writes made one value.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS,
              RegEnumValueW(again, 1, name, &count, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(again);

    HKEY top = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"quazenport", 0, 0, &top));
    // The calls above changed `count`, so it is set back to the room in `name`.
    count = 32;
    EXPECT_EQ(ERROR_SUCCESS,
              RegEnumKeyExW(top, 0, name, &count, nullptr, nullptr, nullptr, nullptr));
    // The key was since opened as "hotkey", yet it is listed with the spelling it was created
    // with.
    EXPECT_EQ(u"HotKey", std::u16string(name, count));
    RegCloseKey(top);
}

// The names are added in an order that sorting would change, with or without regard to case, so
// the lists below can only match if the order of creation is kept and saved.
TEST_F(RegistryTest, EnumerationFollowsHiveOrderAcrossARestart) {
    HKEY key = Create(u"Order");
    for (const char16_t* sub : {u"Zeta", u"alpha", u"Mid"})
        RegCloseKey(Create((u"Order\\" + std::u16string(sub)).c_str()));
    DWORD v = 0;
    for (const char16_t* name : {u"z", u"B", u"a"})
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, (BYTE*)&v, 4));
    RegCloseKey(key);
    Restart();

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Order", 0, 0, &key));
    // Both lambdas hold `key` by reference and read it when called, so they list the key as it
    // stands at that moment, after each change made below. The room has to be given anew on every
    // turn, because the call overwrites it with the length of the name.
    auto keys = [&] {
        std::vector<std::u16string> names;
        WCHAR name[16];
        for (DWORD i = 0;; ++i) {
            DWORD count = 16;
            LONG rc = RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(ERROR_SUCCESS, rc);
            names.emplace_back(name, count);
        }
        return names;
    };
    auto values = [&] {
        std::vector<std::u16string> names;
        WCHAR name[16];
        for (DWORD i = 0;; ++i) {
            DWORD count = 16;
            LONG rc = RegEnumValueW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(ERROR_SUCCESS, rc);
            names.emplace_back(name, count);
        }
        return names;
    };
    EXPECT_EQ((std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}), keys());
    EXPECT_EQ((std::vector<std::u16string>{u"z", u"B", u"a"}), values());

    DWORD subKeys = 0, valueCount = 0, maxName = 0;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxName, nullptr,
                               &valueCount, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(3u, subKeys);
    EXPECT_EQ(3u, valueCount);
    EXPECT_EQ(5u, maxName);  // "alpha", without the terminator

    // A name buffer one character short fails and writes nothing.
    WCHAR name[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // "Zeta" has 4 characters and needs room for 5 with its terminator.
    DWORD count = 4;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumKeyExW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr));
    // On this failure the count includes the terminator, 5 for "Zeta", while on success it is the
    // length without it, 4.
    EXPECT_EQ(5u, count);
    EXPECT_EQ(u'#', name[0]);

    // Deleting shifts the later entries down; a re-created one goes last.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"Z"));
    // The list was z, B, a. Removing "Z" leaves B, a, and the new "z" joins at the end instead of
    // taking its old place.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"z", 0, REG_DWORD, (BYTE*)&v, 4));
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"a", u"z"}), values());
    // After the shift every value is still found by its own name.
    DWORD seven = 7, back = 0, size = 4;
    // "A" is the existing "a", now holding 7 while "z" holds 0. Removing "b" then moves "a" from
    // the second place to the first. A lookup that still used the old place would find "z" and
    // read 0.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"A", 0, REG_DWORD, (BYTE*)&seven, 4));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"b"));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"a", nullptr, nullptr, (BYTE*)&back, &size));
    EXPECT_EQ(7u, back);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"z"));
    EXPECT_EQ((std::vector<std::u16string>{u"a"}), values());
    RegCloseKey(key);
}

// Each value must come back with its exact type and bytes, including data that does not fit its
// type: a string of 3 bytes, a dword of 3 bytes, half of a surrogate pair, and a type number
// without a name. The value with the empty name is the key's default, written as "@".
TEST_F(RegistryTest, EveryValueRoundTripsThroughRegistryReg) {
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    const Case cases[] = {
        {u"Plain", REG_SZ, Utf16Bytes(u"\\Nand\\QZApp\\ \"quoted\" \u00e9\u4e2d")},
        {u"Empty", REG_SZ, Utf16Bytes(u"")},
        {u"NoBytes", REG_SZ, {}},
        {u"Unterminated", REG_SZ, Utf16Bytes(u"VX5", false)},
        {u"OddLength", REG_SZ, {'A', 0, 'B'}},
        {u"InnerNul", REG_SZ, Utf16Bytes(std::u16string(u"a\0b", 3))},
        {u"LoneSurrogate", REG_SZ, Utf16Bytes(std::u16string(1, char16_t(0xD800)))},
        {u"LineBreak", REG_SZ, Utf16Bytes(u"one\r\ntwo")},
        {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%windir%")},
        {u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0b\0", 4))},
        {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"ShortDword", REG_DWORD, {1, 2, 3}},
        {u"Binary", REG_BINARY, {0x00, 0xff, 0x10}},
        {u"EmptyBinary", REG_BINARY, {}},
        {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"None", REG_NONE, {}},
        {u"OddType", 0x12345, {9}},
        {u"name \"with\" \\ marks=", REG_DWORD, {1, 0, 0, 0}},
        {u"", REG_SZ, Utf16Bytes(u"default")},
    };
    HKEY key = Create(u"Values");
    for (const Case& c : cases)
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, c.name, 0, c.type, c.data.data(), (DWORD)c.data.size()));
    RegCloseKey(key);

    const std::string text = HiveText();
    EXPECT_EQ(0u, text.find("REGEDIT4\r\n"));
    // The quoted form stands for a string with its terminator, so "Empty" (two zero bytes) is
    // written as "", while "Unterminated" needs hex(1) to keep its 6 bytes. The dword bytes 78 56
    // 34 12 are written as the number 12345678, and text beyond ASCII is written as UTF-8.
    for (const char* line :
         {"\"Dword\"=dword:12345678\r\n", "\"Empty\"=\"\"\r\n",
          "\"Unterminated\"=hex(1):56,00,58,00,35,00\r\n", "\"Binary\"=hex:00,ff,10\r\n",
          "@=\"default\"\r\n",
          "\"Plain\"=\"\\\\Nand\\\\QZApp\\\\ \\\"quoted\\\" \xc3\xa9\xe4\xb8\xad\"\r\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin\n" << text;

    Restart();
    EXPECT_EQ(text, HiveText());  // loading and saving again changes nothing
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Values", 0, 0, &key));
    DWORD index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(vxsim::ToUtf8(c.name));
        // Room enough for every case: the longest, "Plain", takes 50 bytes with its terminator.
        Bytes data(64, 0xbd);
        DWORD type = 0, size = 64;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, Bytes(data.begin(), data.begin() + size));
        WCHAR name[64];
        DWORD count = 64;
        // The index moves along with `cases`, so this also checks that the values kept their order
        // and the spelling of their names.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegEnumValueW(key, index++, name, &count, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::u16string(c.name), std::u16string(name, count));
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, CreateMakesIntermediatesAndDeleteRemovesSubtrees) {
    HKEY deep = nullptr;
    DWORD disposition = 0;
    // Makes A, then A\B, then A\B\C. The disposition speaks of the last key of the path.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\B\\C", 0, nullptr, 0, 0,
                                             nullptr, &deep, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    HKEY same = nullptr;
    // The same path in lower case finds the existing key, and no second one is made.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"a\\b\\c", 0, nullptr, 0, 0,
                                             nullptr, &same, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(same);
    DWORD v = 5;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(deep, u"V", 0, REG_DWORD, (BYTE*)&v, 4));
    // A key made on the way has a line of its own in the file, though it holds no values.
    EXPECT_NE(std::string::npos, HiveText().find("[HKEY_LOCAL_MACHINE\\A\\B]\r\n"));

    // Removes A\B together with C below it, while `deep` still has C open.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\B"));
    // The handle outlives its key: a write through it fails with ERROR_KEY_DELETED, not as an
    // invalid handle, and it must still be closed, which succeeds.
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(deep, u"V", 0, REG_DWORD, (BYTE*)&v, 4));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(deep));
    EXPECT_FALSE(vxtest::RegKeyExists(u"A\\B"));
    EXPECT_TRUE(vxtest::RegKeyExists(u"A"));
    // Looks for any path through B, so a line left over for A\B\C would be found too.
    EXPECT_EQ(std::string::npos, HiveText().find("\\B"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\B"));
}

// Long lists are searched by hash: names still match in any case (a
// Latin-1 one too), after removals from the middle, and a sub-key opened by
// another name than the one just enumerated is that other key.
TEST_F(RegistryTest, LongListsFindEveryNameThroughRemovalsAndEnumeration) {
    const int kCount = 40;
    // Number 7 is "élan", so that a letter beyond ASCII takes part in matching names in any case.
    auto nameOf = [](int i) {
        return i == 7 ? std::u16string(u"\u00e9lan") : u"Name" + vxsim::ToUtf16(std::to_string(i));
    };
    // Capital letters stand 0x20 below the small ones in this range as well: é (U+00E9) becomes É
    // (U+00C9).
    auto upper = [](std::u16string name) {
        for (char16_t& c : name)
            c = (c >= u'a' && c <= u'z') || c == u'\u00e9' ? char16_t(c - 0x20) : c;
        return name;
    };
    HKEY key = Create(u"Many");
    // Number i is stored twice, in the value N of sub-key i and in a value of the parent with the
    // sub-key's name. A lookup that lands on the wrong entry therefore shows by its number.
    for (DWORD i = 0; i < kCount; ++i) {
        HKEY sub = Create((u"Many\\" + nameOf(int(i))).c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(sub, u"N", 0, REG_DWORD, (BYTE*)&i, 4));
        RegCloseKey(sub);
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, nameOf(int(i)).c_str(), 0, REG_DWORD, (BYTE*)&i, 4));
    }
    // The first, one from the middle, the one with the accent, and the last.
    const int removed[] = {0, 17, 7, kCount - 1};
    auto gone = [&](int i) {
        return std::find(std::begin(removed), std::end(removed), i) != std::end(removed);
    };
    for (int i : removed) {
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key, upper(nameOf(i)).c_str()));
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, upper(nameOf(i)).c_str()));
    }
    Restart();  // the loaded hive is searched the same way
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"many", 0, 0, &key));
    // Counts only the entries that are left: removed names leave the loop's turn before it moves
    // on, so it stays the place of name i in the shortened list.
    DWORD index = 0;
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const std::u16string name = upper(nameOf(i));
        // 99 is not a number stored here (they run from 0 to 39), so a call that succeeds without
        // writing the value is noticed.
        DWORD value = 99, size = 4;
        HKEY sub = nullptr;
        EXPECT_EQ(gone(i) ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS,
                  RegQueryValueExW(key, name.c_str(), nullptr, nullptr, (BYTE*)&value, &size));
        ASSERT_EQ(gone(i) ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS,
                  RegOpenKeyExW(key, name.c_str(), 0, 0, &sub));
        if (gone(i)) continue;
        EXPECT_EQ(DWORD(i), value);
        size = 4;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(sub, u"n", nullptr, nullptr, (BYTE*)&value, &size));
        EXPECT_EQ(DWORD(i), value);
        RegCloseKey(sub);

        // Enumerated in place, and the next name opened after it is the next key.
        WCHAR read[16];
        DWORD count = 16;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegEnumKeyExW(key, index++, read, &count, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(nameOf(i), std::u16string(read, count));
        // Opens the name two further on, not the one enumeration would give next: with i = 1,
        // "Name3" is opened while "Name2" follows "Name1" in the list, and N must read 3. Numbers
        // past the end and removed names are passed over.
        if (i + 2 >= kCount || gone(i + 2)) continue;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, nameOf(i + 2).c_str(), 0, 0, &sub));
        size = 4;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(sub, u"N", nullptr, nullptr, (BYTE*)&value, &size));
        EXPECT_EQ(DWORD(i + 2), value);
        RegCloseKey(sub);
    }
    // 40 names less the 4 removed leaves 36 enumerated.
    EXPECT_EQ(DWORD(kCount) - 4, index);
    RegCloseKey(key);
}

// Access masks are not enforced: a key opened for reading (or with access 0)
// takes writes and deletes, and each change is in registry.reg at once.
TEST_F(RegistryTest, KeysOpenedForReadingWriteAndDeletedValuesLeaveTheSavedHive) {
    RegCloseKey(Create(u"Quazenport\\HotKey"));
    for (REGSAM access : {REGSAM(KEY_READ), REGSAM(0)}) {
        SCOPED_TRACE(access);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport\\HotKey", 0, access, &key));
        DWORD one = 1;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"F6", 0, REG_DWORD, (BYTE*)&one, 4));
        // Read while the terminal runs and the key is open, so the write must reach the file
        // without waiting for a close or a stop.
        EXPECT_NE(std::string::npos, HiveText().find("\"F6\"=dword:00000001\r\n"));
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"f6"));
        EXPECT_EQ(std::string::npos, HiveText().find("F6")) << HiveText();
        RegCloseKey(key);
    }
    // After a restart the deleted value must still be gone, and the key that is now empty must
    // still be there.
    Restart();
    DWORD back = 0;
    EXPECT_FALSE(vxtest::ReadRegDword(u"Quazenport\\HotKey", u"F6", &back));
    EXPECT_TRUE(vxtest::RegKeyExists(u"Quazenport\\HotKey"));
}

TEST_F(RegistryTest, StartingAgainEndsTheProcessAndItsOpenKeys) {
    HKEY key = Create(u"Kept");
    DWORD v = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"V", 0, REG_DWORD, (BYTE*)&v, 4));
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;  // no stop before
    // The second start ends the earlier session, and the handle it gave out is no longer known.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    DWORD back = 0;
    // The value was saved when it was set, so it is there although nothing stopped the terminal in
    // order.
    EXPECT_TRUE(vxtest::ReadRegDword(u"kept", u"v", &back));
    EXPECT_EQ(7u, back);
}

TEST_F(RegistryTest, AnArmedFaultFailsTheNextCreateOnly) {
    // The armed error is spent by one create: the first call below returns it and makes no key,
    // and the same call then succeeds. The check between them does not use it up.
    vxsim::FailNext(vxsim::Fault::RegCreateKey, ERROR_ACCESS_DENIED);
    HKEY key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"F", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    EXPECT_FALSE(vxtest::RegKeyExists(u"F"));
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"F", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    RegCloseKey(key);
}

TEST_F(RegistryTest, AHandEditedHiveLoadsAndABrokenOneNamesItsLine) {
    // Stopped before the file is replaced, so the next start reads the edited text.
    vxsim::StopTerminal();
    ASSERT_TRUE(vxtest::WriteHostFile(m_dir.path() + "/registry.reg",
                                      "REGEDIT4\n\n; edited by hand\n[HKEY_LOCAL_MACHINE\\Ident]\n"
                                      "\"OrigName\"=\"VX5\"\n\"Bytes\"=hex(1):41,00,\\\n  42,00\n"
                                      // Short forms a person writes: fewer digits, blanks.
                                      "\"Short\" = dword:7\n\"Few\"=hex:1, 2f\n"
                                      // Escapes in a string.
                                      "\"Said\"=\"a \\\"b\\\" \\\\c\\\\\"\n"));
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    std::u16string name;
    EXPECT_TRUE(vxtest::ReadRegString(u"Ident", u"OrigName", &name));
    EXPECT_EQ(u"VX5", name);
    EXPECT_TRUE(vxtest::ReadRegString(u"Ident", u"Said", &name));
    // Backslashes are read in pairs from the left, so the last two in the file are one backslash
    // and the quote after them ends the string.
    EXPECT_EQ(u"a \"b\" \\c\\", name);
    DWORD type = 0;
    Bytes bytes;
    EXPECT_TRUE(vxtest::ReadRegBytes(u"ident", u"bytes", &type, &bytes));
    // The list runs on to a second line after the backslash, and the data has no terminator: 41 00
    // 42 00.
    EXPECT_EQ((Bytes{0x41, 0, 0x42, 0}), bytes);
    DWORD shortForm = 0;
    EXPECT_TRUE(vxtest::ReadRegDword(u"Ident", u"Short", &shortForm));
    EXPECT_EQ(7u, shortForm);
    EXPECT_TRUE(vxtest::ReadRegBytes(u"Ident", u"Few", &type, &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // A single digit counts as a whole byte, so "1" is 01, and the blank after the comma is
    // skipped.
    EXPECT_EQ((Bytes{0x01, 0x2f}), bytes);

    vxsim::StopTerminal();
    ASSERT_TRUE(
        vxtest::WriteHostFile(m_dir.path() + "/registry.reg",
                              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ident]\n\"OrigName\"=VX5\n"));
    EXPECT_FALSE(vxsim::StartTerminal(m_dir.path(), &error));
    EXPECT_NE(std::string::npos, error.find("line 4")) << error;
}

// A hive that names keys and values again (in another case, after other
// lines) loads as if each line were applied in turn: a name keeps its first
// place and spelling, a value takes the last data given, a key the values
// and sub-keys of all its lines; lists long enough to be hashed and short
// ones find every name afterwards.
TEST_F(RegistryTest, AHiveNamingKeysAndValuesAgainLoadsAsAppliedLineByLine) {
    // Data after dword: is hexadecimal, so the numbers are written that way: 11 becomes "b".
    auto hex = [](int i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", i);
        return std::string(digits);
    };
    auto number = [](int i) { return vxsim::ToUtf16(std::to_string(i)); };
    // A short list, one whose names are hashed as they are read, and one
    // long enough to be indexed all at once.
    const int sizes[] = {12, 100, 1100};
    std::string text = "REGEDIT4\n\n";
    for (int size : sizes) {
        // Left without its closing bracket, so that sub-key paths can be added to it below.
        const std::string twice = "[HKEY_LOCAL_MACHINE\\Twice" + std::to_string(size);
        text += twice + "]\n";
        // Named again amid the others of their list, and after it; and at
        // once in another case, on a line read the long way (a blank before
        // '=').
        for (int i = 0; i < size; ++i) {
            // Names V3 again, in another case, once V0 to V5 have been read. V3 must keep its
            // place and take 0x103.
            if (i == 6) text += "\"v3\"=dword:103\n";
            text += "\"V" + std::to_string(i) + "\"=dword:" + hex(i) + "\n";
        }
        text += "\"Late\"=dword:1\n\"LATE\" = dword:2\n";
        // K5 exists by the time i is 8. It is then named twice more: "k5" brings M = 0x55 and n =
        // 0x105, and "K5" sets N to 5. One key must result, holding M = 0x55 and n = 5, with "n"
        // in its first spelling.
        for (int i = 0; i < size; ++i) {
            if (i == 8)
                text += twice + "\\k5]\n\"M\"=dword:55\n\"n\"=dword:105\n" + twice +
                        "\\K5]\n\"N\"=dword:5\n";
            text += twice + "\\K" + std::to_string(i) + "]\n";
        }
        // Comes back to the parent in lower case after all its sub-keys: V7 takes 0x107 in its old
        // place, and the new "Last" goes behind "Late".
        text += twice + "\\K5\\Deep]\n" + "[HKEY_LOCAL_MACHINE\\twice" + std::to_string(size) +
                "]\n\"V7\"=dword:107\n\"Last\"=dword:1\n";
    }
    text +=
        "[HKEY_LOCAL_MACHINE\\Small]\n\"a\"=dword:1\n\"A\"=dword:2\n"
        "[HKEY_LOCAL_MACHINE\\Small\\S]\n[HKEY_LOCAL_MACHINE\\Small\\s]\n\"x\"=dword:3\n"
        "[HKEY_LOCAL_MACHINE\\Small\\s\\T]\n";
    vxsim::StopTerminal();
    ASSERT_TRUE(vxtest::WriteHostFile(m_dir.path() + "/registry.reg", text));
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;

    // Each key's values in order, name and data, and each found by its name
    // in another case.
    using Values = std::vector<std::pair<std::u16string, DWORD>>;
    // Lists a key's values in order and looks each one up again with the case of its letters
    // swapped, so the order and the search by name are checked together. If the key does not open,
    // the list is empty and the caller's comparison fails.
    auto values = [](const std::u16string& path) {
        Values all;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS)
            return all;
        for (DWORD i = 0;; ++i) {
            WCHAR name[16];
            DWORD count = 16, data = 0, size = 4;
            if (RegEnumValueW(key, i, name, &count, nullptr, nullptr, (BYTE*)&data, &size) !=
                ERROR_SUCCESS)
                break;
            all.emplace_back(std::u16string(name, count), data);
            std::u16string other(name, count);
            for (char16_t& c : other)
                c = c >= u'a' && c <= u'z' ? c - 32 : c >= u'A' && c <= u'Z' ? c + 32 : c;
            DWORD found = 0;
            // The enumeration used `size` for the data it returned, so the room is given again.
            size = 4;
            EXPECT_EQ(ERROR_SUCCESS,
                      RegQueryValueExW(key, other.c_str(), nullptr, nullptr, (BYTE*)&found, &size));
            EXPECT_EQ(data, found) << vxsim::ToUtf8(other);
        }
        RegCloseKey(key);
        return all;
    };
    for (int size : sizes) {
        SCOPED_TRACE(size);
        const std::u16string path = u"Twice" + number(size);
        Values twice;
        // Every value holds its own number except the two named again: V3 with 0x103 and V7 with
        // 0x107, both still in their first places.
        for (int i = 0; i < size; ++i)
            twice.emplace_back(u"V" + number(i), i == 3 ? 0x103 : i == 7 ? 0x107 : DWORD(i));
        twice.emplace_back(u"Late", 2);
        twice.emplace_back(u"Last", 1);
        EXPECT_EQ(twice, values(path));
        EXPECT_EQ((Values{{u"M", 0x55}, {u"n", 5}}), values(path + u"\\K5"));

        // The sub-keys once each, in order, each opened by its name in
        // another case.
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key));
        DWORD subKeys = 0;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
        // Exactly `size` sub-keys: naming K5 again as "k5" added none.
        EXPECT_EQ(DWORD(size), subKeys);
        for (int i = 0; i < size; ++i) {
            WCHAR name[16];
            DWORD count = 16;
            ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(key, DWORD(i), name, &count, nullptr, nullptr,
                                                   nullptr, nullptr));
            EXPECT_EQ(u"K" + number(i), std::u16string(name, count));
            HKEY sub = nullptr;
            EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, (u"k" + number(i)).c_str(), 0, 0, &sub));
            RegCloseKey(sub);
        }
        RegCloseKey(key);
        // "Deep" was named by a path through K5 after the repeated lines, so it must hang under
        // the one merged key.
        EXPECT_TRUE(vxtest::RegKeyExists(path + u"\\k5\\deep"));
    }
    EXPECT_EQ((Values{{u"a", 2}}), values(u"Small"));
    // x stood under [Small\s], the second naming of S, and must be found in the key that the first
    // one made.
    EXPECT_EQ((Values{{u"x", 3}}), values(u"small\\S"));
    EXPECT_TRUE(vxtest::RegKeyExists(u"small\\S\\t"));
    HKEY key = nullptr;
    DWORD subKeys = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Small", 0, 0, &key));
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr));
    // "S" and "s" count as one sub-key.
    EXPECT_EQ(1u, subKeys);
    RegCloseKey(key);
}

// A name the hive file cannot write back (a control character in it) is
// refused when the file is read, rather than dropped at the next save.
TEST_F(RegistryTest, AHiveWithAnUnwritableNameIsRefused) {
    // The first hive has a carriage return inside a key name, the second a control character
    // inside a value name, so both kinds of name are covered.
    const char* const hives[] = {
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ident\rX]\n\"OrigName\"=\"VX5\"\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ident]\n\"Orig\x01Name\"=\"VX5\"\n",
    };
    for (const char* hive : hives) {
        SCOPED_TRACE(hive);
        vxsim::StopTerminal();
        ASSERT_TRUE(vxtest::WriteHostFile(m_dir.path() + "/registry.reg", hive));
        std::string error;
        EXPECT_FALSE(vxsim::StartTerminal(m_dir.path(), &error));
        // Asks only that the message names a line, not which one.
        EXPECT_NE(std::string::npos, error.find("line")) << error;
    }
}

}  // namespace
