#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "ServicesFixture.h"
#include "engine/Object.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"
#include "persistence/LocalizeUserData.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"

using namespace chimney;
using hearth::Label;
using hearth::LogLevel;

namespace {

class LocalizeTest : public ServicesTest {
protected:
    LocalizeManager& Manager() { return *LocalizeManager::Instance(); }
    // Turns the returned pointer into an optional copy, so a missing key (nullopt) stays distinct
    // from an empty translation, and the copy does not depend on the table staying loaded.
    std::optional<std::string> Text(const std::string& language, const std::string& key) {
        const std::string* t = Manager().Find(language, key);
        return t ? std::optional<std::string>(*t) : std::nullopt;
    }
    // The key is set after the component has been added, so SetKey itself must translate: with a
    // table loaded, the label has its text on return.
    Label* MakeLabel(const std::string& key, bool rich = false) {
        hearth::SceneObject* o = hearth::CreateUiObject("Label " + key, Canvas());
        Label* label = o->AddComponent<Label>();
        if (rich)
            o->AddComponent<LocalizeTMP>()->SetKey(key);
        else
            o->AddComponent<LocalizeText>()->SetKey(key);
        return label;
    }
};

// One table and a single lookup in it.
struct TableCase {
    const char* name;
    std::string table;
    std::string language, key;
    std::optional<std::string> expected;  // nullopt: no text for the key
};

TEST_F(LocalizeTest, TableFormatCases) {
    const std::string H = "Key,English,French\n";
    // Commas inside quotes are swapped for a placeholder before a row is split. Texts get the
    // comma back, but keys do not, which is why a quoted key with a comma is found under the
    // placeholder. Cells are trimmed first and then lose their outer quotes, so blanks inside
    // quotes survive. Some literals are split, as in "ab\xFF" "cd", because a hex escape would
    // otherwise take the following c and d as more digits.
    const TableCase cases[] = {
        {"plain", H + "hello,Hello,Bonjour", "French", "hello", "Bonjour"},
        {"quoted comma", H + "hw,\"Hello, world\",Salut", "English", "hw", "Hello, world"},
        {"quoted comma keeps later columns", H + "hw,\"Hello, world\",Salut", "French", "hw", "Salut"},
        {"quoted line feed", H + "two,\"one\ntwo\",x", "English", "two", "one\ntwo"},
        {"doubled quote is no escape", H + "q,\"say \"\"hi\"\"\",x", "English", "q", "say \"\"hi\"\""},
        {"cell trimmed, then quotes", H + "t,  \"padded\"  ,x", "English", "t", "padded"},
        {"inner blanks of quotes stay", H + "t,\" padded \",x", "English", "t", " padded "},
        {"key keeps trailing blank", H + "hello ,Spaced,x", "English", "hello ", "Spaced"},
        {"key with trailing blank is another key", H + "hello ,Spaced,x", "English", "hello", std::nullopt},
        {"quoted key keeps its quotes", H + "\"k\",v,x", "English", "\"k\"", "v"},
        {"quoted key with comma keeps the placeholder", H + "\"a,b\",v,x", "English", "\"a[temp_unique_comma]b\"", "v"},
        {"CRLF rows", "Key,English,French\r\nhello,Hello,Bonjour\r\nbye,Bye,Salut\r\n", "French", "hello", "Bonjour"},
        {"CRLF last cell", "Key,English,French\r\nhello,Hello,Bonjour\r\n", "French", "hello", "Bonjour"},
        {"empty cell is a translation", H + "e,,x", "English", "e", ""},
        {"empty rows skipped", "Key,English\n\n\nhello,Hello\n\n", "English", "hello", "Hello"},
        {"header names trimmed", "Key , English ,\tFrench \nhello,Hello,Bonjour", "French", "hello", "Bonjour"},
        {"byte-order mark", "\xEF\xBB\xBFKey,English\nhello,Hello", "English", "hello", "Hello"},
        {"later row replaces", H + "k,first,x\nk,second,y", "English", "k", "second"},
        {"missing cell skipped", H + "short,Only English", "French", "short", std::nullopt},
        {"missing cell keeps present", H + "short,Only English", "English", "short", "Only English"},
        {"extra cells ignored", H + "k,a,b,c,d", "French", "k", "b"},
        {"invalid UTF-8 replaced", H + "bad,ab\xFF" "cd,x", "English", "bad", "ab\xEF\xBF\xBD" "cd"},
        {"unicode white space trimmed", H + "jp,\xE3\x80\x80" "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x80,x", "English", "jp",
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        // An empty pair of quotes encloses nothing, so its second quote pairs with the next one
        // and the comma between them is protected: the cells become "","a and b".
        {"empty quotes then quoted cell", H + "k,\"\",\"a,b\"", "English", "k", "\",\"a"},
        {"empty quotes then quoted cell, second", H + "k,\"\",\"a,b\"", "French", "k", "b"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading merges, so without this the keys and languages of earlier cases would still be
        // found and could hide a failure.
        Manager().CleanUp();
        Manager().LoadFromText(c.table);
        EXPECT_EQ(Text(c.language, c.key), c.expected);
    }
}

// Rows and lines in the warnings count from 1 with the header as the first, while header columns
// count from 0 with the key as column 0.
TEST_F(LocalizeTest, BadTablesLoadWhatTheyCanAndSaySo) {
    Manager().LoadFromText("Key,English,French\nshort,Only\nfull,Full,Plein\n");
    EXPECT_TRUE(Warned("Translation table: row 2 (key \"short\") has 1 of 2 texts; the missing ones are skipped"));
    EXPECT_EQ(Text("French", "full"), "Plein");

    Logs().Clear();
    // The open quote must not swallow the rest of the table: the row after it is still read.
    Manager().LoadFromText("Key,English\nopen,\"never closed\nnext,Next\n");
    EXPECT_TRUE(Warned("Translation table: a double quote on line 2 is never closed"));
    EXPECT_EQ(Text("English", "next"), "Next");

    Logs().Clear();
    // 0xC3 starts a two-byte sequence, but 0x28 is a plain bracket and cannot continue it, so one
    // byte is invalid and not two.
    Manager().LoadFromText("Key,English\nbad,\xC3\x28\n");
    EXPECT_TRUE(Warned("Translation table: 1 invalid UTF-8 byte(s) replaced, first on line 2"));

    Logs().Clear();
    // English and French are known from the first table. The tables below must add no language,
    // including one for the column without a name.
    const size_t before = Manager().Languages().size();
    Manager().LoadFromText("just one column\nkey\n");
    EXPECT_TRUE(Warned("Translation table: the header names no language, nothing loaded"));
    Manager().LoadFromText("");
    EXPECT_TRUE(Warned("Translation table: no rows, nothing loaded"));
    Manager().LoadFromText("Key,English,\nk,v,w\n");
    EXPECT_TRUE(Warned("Translation table: header column 2 has no language name and is skipped"));
    EXPECT_EQ(Manager().Languages().size(), before);
    EXPECT_EQ(Text("English", "k"), "v");
}

// A later table replaces the texts it has and keeps the others: "hello" becomes "Hi" while "bye"
// stays. The listing follows the order of first loading, not the alphabet, and a replaced key
// keeps its place.
TEST_F(LocalizeTest, MergingTablesAndListing) {
    int changed = 0;
    LocalizeManager::OnChanged.AddCallable([&] { ++changed; });
    Manager().LoadFromText("Key,English\nhello,Hello\nbye,Bye\n");
    Manager().LoadFromText("Key,English,German\nhello,Hi,Hallo\n");
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(Text("English", "hello"), "Hi");
    EXPECT_EQ(Text("English", "bye"), "Bye");
    EXPECT_EQ(Text("German", "hello"), "Hallo");
    EXPECT_EQ(Manager().ToString(),
              "[Language] English\n[Key] hello   [Value] Hi\n[Key] bye   [Value] Bye\n\n"
              "[Language] German\n[Key] hello   [Value] Hallo\n\n");
    Manager().CleanUp();
    // Emptying the tables raises no event; the two counted changes are the two loads.
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(Manager().Languages().empty());
}

TEST_F(LocalizeTest, LookupWarnsAndFallsBackToEnglishForAnUnknownLanguage) {
    Manager().LoadFromText("Key,English,French\nhello,Hello,Bonjour\nempty,,\n");
    EXPECT_EQ(Manager().Language(), "English");
    EXPECT_EQ(Manager().Localize("hello"), "Hello");
    // An empty cell is a real translation and gives no warning, while a missing key below gives
    // the same empty text with one.
    EXPECT_EQ(Manager().Localize("empty"), "");
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 0);

    EXPECT_EQ(Manager().Localize("missing"), "");
    EXPECT_TRUE(Warned("Translation not found: missing"));

    // The unknown name is accepted here; the warning and the fallback to English come with the
    // lookup.
    Manager().SetLanguage("Klingon");
    EXPECT_EQ(Manager().Localize("hello"), "Hello");
    EXPECT_TRUE(Warned("Language not found: Klingon"));

    Manager().SetLanguage("French");
    EXPECT_EQ(Manager().Localize("hello"), "Bonjour");
    // The quotes keep the comma inside the text, and {0} is where the first argument goes.
    Manager().LoadFromText("Key,French\ngreet,\"Bonjour, {0} !\"\n");
    EXPECT_EQ(Manager().Localize("greet", "Léa"), "Bonjour, Léa !");
    EXPECT_EQ(Manager().Localize("nothing", 3), "");
}

// A key cannot hold a line feed, so a text of several lines is translated line by line; a line
// without a row leaves the whole text as it is, with the warning.
TEST_F(LocalizeTest, ATextOfSeveralLinesIsTranslatedLineByLine) {
    Manager().LoadFromText("Key,English,French\nSync?,Sync?,Synchroniser ?\nLongest wins,Longest wins,Le plus long gagne\n");
    Manager().SetLanguage("French");
    EXPECT_EQ(LocalizeManager::Translate("Sync?\nLongest wins"), "Synchroniser ?\nLe plus long gagne");
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 0);
    EXPECT_EQ(LocalizeManager::Translate("Sync?\nUnknown"), "Sync?\nUnknown");
    EXPECT_TRUE(Warned("Translation not found: Sync?\nUnknown"));
}

// An import that leaves out the language resets it to an empty name. That is treated like an
// unknown language: English is used and a warning is logged.
TEST_F(LocalizeTest, ImportWithoutLanguageEmptiesItAndLookupsWarn) {
    Manager().LoadFromText("Key,English\nhello,Hello\n");
    ASSERT_TRUE(UserDataManager::Instance()->LoadFromString(R"([{"$type":"LocalizeUserData, ChimneyDrop"}])"));
    EXPECT_EQ(Manager().Language(), "");
    EXPECT_EQ(Manager().Localize("hello"), "Hello");
    EXPECT_TRUE(Warned("Language not found: "));
}

TEST_F(LocalizeTest, SwitchingLanguageUpdatesEveryLiveLabelAtOnceAndPersists) {
    Manager().LoadFromText("Key,English,French\nhello,Hello,Bonjour\nbold,<b>Bold</b>,<b>Gras</b>\n");
    Label* a = MakeLabel("hello");
    Label* b = MakeLabel("bold", true);
    Label* off = MakeLabel("hello");
    EXPECT_EQ(a->Text(), "Hello");
    EXPECT_EQ(b->Text(), "<b>Bold</b>");
    EXPECT_TRUE(b->RichText());
    // A disabled label stops following language changes and has to catch up when it is enabled
    // again.
    off->GetSceneObject()->SetActive(false);

    Manager().SetLanguage("French");
    EXPECT_EQ(a->Text(), "Bonjour");
    EXPECT_EQ(b->Text(), "<b>Gras</b>");
    EXPECT_EQ(off->Text(), "Hello");  // not updated while disabled...
    off->GetSceneObject()->SetActive(true);
    EXPECT_EQ(off->Text(), "Bonjour");  // ...and translated when enabled again

    Relaunch();
    EXPECT_EQ(LocalizeManager::Instance()->Language(), "French");
}

TEST_F(LocalizeTest, HandlersThatDestroyLabelsOrSwitchLanguageDuringAChange) {
    Manager().LoadFromText("Key,English,French,German\nhello,Hello,Bonjour,Hallo\n");
    Label* first = MakeLabel("hello");
    Label* victim = MakeLabel("hello");
    hearth::Ref<Label> victimRef(victim);
    // A handler subscribed between them destroys the second label and switches language again.
    bool once = false;
    LocalizeManager::OnChanged.AddCallable([&] {
        if (once) return;
        // Set before the nested SetLanguage, which raises the same event and comes back here.
        // Without it the handler would recurse and use the destroyed label again.
        once = true;
        hearth::DestroyImmediate(victim->GetSceneObject());
        Manager().SetLanguage("German");
    });
    Label* last = MakeLabel("hello");
    // The switch to French is still being announced when the handler switches to German. Labels
    // reached after that must read the current language, not the one that started the round, so
    // both survivors end with "Hallo".
    Manager().SetLanguage("French");
    EXPECT_FALSE(victimRef);
    EXPECT_EQ(first->Text(), "Hallo");
    EXPECT_EQ(last->Text(), "Hallo");
    EXPECT_EQ(Manager().Language(), "German");
}

TEST_F(LocalizeTest, DropdownTranslatesTheOptionsItHasKeysFor) {
    Manager().LoadFromText("Key,English,French\na,A,Fa\nb,B,Fb\nc,C,Fc\n");
    hearth::SceneObject* o = hearth::CreateUiObject("Dropdown", Canvas());
    hearth::SceneObject* captionObject = hearth::CreateUiObject("Caption", o);
    Label* caption = captionObject->AddComponent<Label>();
    auto* dropdown = o->AddComponent<hearth::Dropdown>();
    dropdown->AddOptions({"1", "2", "3", "4", "5"});
    dropdown->SetCaptionText(caption);
    dropdown->SetValueWithoutNotify(4);
    auto* localize = o->AddComponent<LocalizeDropdown>();
    // Keys match options by position: "a" goes to option 0 and "c" to option 2. Options 3 and 4
    // have no key and keep their own text.
    localize->_keys = {"a", "b", "c"};
    Manager().SetLanguage("French");
    EXPECT_EQ(dropdown->Options()[0].text, "Fa");
    EXPECT_EQ(dropdown->Options()[2].text, "Fc");
    EXPECT_EQ(dropdown->Options()[3].text, "4");
    EXPECT_EQ(caption->Text(), "5");  // the selected option has no key: the caption stays
    // Option 1 has the key "b", so this time the caption has to follow the language too.
    dropdown->SetValueWithoutNotify(1);
    Manager().SetLanguage("English");
    EXPECT_EQ(caption->Text(), "B");

    // Without options (selected -1) nothing changes and nothing fails.
    dropdown->ClearOptions();
    Manager().SetLanguage("French");
    EXPECT_TRUE(dropdown->Options().empty());
}

}  // namespace
