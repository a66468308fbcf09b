// The warranty register over the rows the sale engine wrote for two warranty sales, opened
// by the warranty button of an empty sale: the searches (typed text stays a literal, the
// amount is a number), the edits read back by dbfread, and the index chosen by a title.
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QAbstractButton>
#include <QtTest/QTest>
#include <optional>

#include "JournalFixture.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/reports/WarrantyEdit.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyboardDriver.h"
#include "ui/shell/Prompts.h"

using namespace journaltest;

namespace {

const char* kSerials = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/SERIALS.DBF', encoding='cp437'):
    print('%s|%s|%s|%.2f|%s' % (repr(r['INV_NUM']), r['PRODCODE'].strip(), r['USERDEF2'], r['AMOUNT'] or 0, r['PERIOD']))
)PY";

struct WarrantyEdit : TJournalTerminal {
    std::vector<std::string> prompts;   // "title/length/start" of each prompt
    std::deque<std::string> texts;
    std::deque<Currency> moneys;    // the money pad's answers in turn, then money
    std::optional<Currency> money;  // unset: the pad left, giving its start
    TKeyBoardTextEvent programText;   // the on-screen keyboard as the program wires it
    TKeyBoardMoneyEvent programMoney;

    // Two warranty sales: a Flat White (serial SN123, a quoted detail) and a Toast.
    void PostWarrantySales() {
        OpenTerminal();
        // the store's names of the two details
        TDMTable& k7 = DM->tK7Setup;
        k7.Open();
        k7.First();
        k7.Edit();
        k7.FieldByName("WARRANTY1").SetAsString("Serial No");
        k7.FieldByName("WARRANTY2").SetAsString("Colour");
        k7.Post();
        k7.Close();
        struct TLine { const char *code, *user1, *user2, *period; };
        for (const TLine& l : {TLine{"1", "SN123", "Blue \"box\"", "1 year"}, TLine{"9", "SN9", "plain", "2 years"}}) {
            beforeTotal = [l, this] {
                Sale().Line(1).W_USER1 = l.user1;
                Sale().Line(1).W_USER2 = l.user2;
                Sale().Line(1).W_PERIOD = l.period;
            };
            Ring({l.code}, "10.00");
        }
        programText = Hub().OnKeyBoardText;
        programMoney = Hub().OnKeyBoardMoney;
        Hub().OnKeyBoardText = [this](const std::string& In, int Len, const std::string& Title, bool) {
            prompts.push_back(Title + "/" + std::to_string(Len) + "/" + In);
            if (texts.empty()) throw EAbort();
            std::string t = texts.front();
            texts.pop_front();
            return t;
        };
        Hub().OnKeyBoardMoney = [this](Currency Start, const std::string& Title) {
            prompts.push_back(Title + "/" + Start.ToString(2));
            if (!moneys.empty()) {
                const Currency a = moneys.front();
                moneys.pop_front();
                return a;
            }
            return money.value_or(Start);
        };
    }
    // The editor opened by the warranty button of the empty sale; Steps runs on it.
    void WithEditor(const std::function<void(TfWarrantyEdit*)>& Steps) {
        ASSERT_EQ(Sale().ItemCount(), 0);
        bool seen = false;
        uitest::WhenModal([&](QWidget* w) {
            if (auto* f = qobject_cast<TfWarrantyEdit*>(w)) {
                seen = true;
                Steps(f);
            }
            w->close();
        });
        fMain->ItemExtrasKey();
        ChooseMenuRow("Warranty");
        EXPECT_TRUE(seen);
        EXPECT_FALSE(DM->tSerials.Active());
    }
    std::string Serials() {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kSerials, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    static std::string Shown(TfWarrantyEdit* f, const char* Field) { return f->Edits[Field]->text().toStdString(); }
    // A click on Box answered in the date prompt with Date ("" = Cancel); the date the
    // prompt opened at.
    static std::string PickDate(QLineEdit* Box, const std::string& Date) {
        std::string opened;
        uitest::WhenShown([] { return static_cast<QWidget*>(qobject_cast<TfDateEdit*>(QApplication::activeModalWidget())); },
                          [&](QWidget* w) {
                              auto* d = static_cast<TfDateEdit*>(w);
                              opened = d->Edit1->text().toStdString();
                              if (Date.empty()) return d->btnCancel->click();
                              d->Edit1->setText(QString::fromStdString(Date));
                              d->btnOK->click();
                          });
        QTest::mouseClick(Box, Qt::LeftButton);
        return opened;
    }
};

TEST_F(WarrantyEdit, FindsTheRowsTheSaleEngineWroteWithTypedTextAsALiteral) {
    PostWarrantySales();
    ASSERT_EQ(Serials(), "'        1'|1|Blue \"box\"|4.50|1 year\n'        2'|9|plain|6.50|2 years\n");
    WithEditor([&](TfWarrantyEdit* f) {
        EXPECT_EQ(f->Pages->currentIndex(), 2);
        EXPECT_EQ(f->DBGrid2->rowCount(), 2);
        EXPECT_EQ(f->DBGrid2->horizontalHeaderItem(2)->text(), "Serial No");
        EXPECT_EQ(f->Captions["SearchUSERDEF2"]->text(), "Colour");
        f->Criteria["PRODCODE"]->setText("9");
        Picture(f, "warranty-search.png");
        f->CM_ClearClick();
        struct TCase { const char* field; const char* typed; const char* found; const char* message; };
        for (const TCase& c : {TCase{"PRODCODE", "9", "Toast", ""}, TCase{"SER_DATE", "14/12", "Flat White", ""},
                               TCase{"USERDEF2", "\"BOX", "Flat White", ""}, TCase{"USERDEF2", "\" .OR. .T.", "Flat White",
                               "Search Failed: Warranty not found on current search !"},
                               TCase{"PRODDESC", ".OR.", "Flat White", "Search Failed: Warranty not found on current search !"},
                               TCase{"AMOUNT", "$6.50", "Toast", ""}, TCase{"AMOUNT", "6.5", "Toast", ""},
                               TCase{"AMOUNT", "abc", "Toast", "Search Failed: \"abc\" is not an amount of money."}}) {
            const std::string what = std::string(c.field) + " " + c.typed;
            f->CM_ClearClick();
            f->Criteria[c.field]->setText(c.typed);
            messages.clear();
            f->Pages->setCurrentIndex(2);
            f->CM_Find->click();
            EXPECT_EQ(messages.empty() ? "" : messages.back(), c.message) << what;
            EXPECT_EQ(CalcTrim(Shown(f, "PRODDESC")), c.found) << what;
            EXPECT_EQ(f->Pages->currentIndex(), *c.message ? 2 : 1) << what;
            EXPECT_FALSE(DM->tSerials.Filtered()) << what;
            EXPECT_EQ(f->DBGrid2->rowCount(), 2) << what;
        }
    });
}

TEST_F(WarrantyEdit, EditsAreStoredAsTheSaleEngineWritesThem) {
    PostWarrantySales();
    WithEditor([&](TfWarrantyEdit* f) {
        f->Criteria["PRODCODE"]->setText("1");
        f->CM_Find->click();
        ASSERT_EQ(CalcTrim(Shown(f, "PRODDESC")), "Flat White");
        EXPECT_EQ(Shown(f, "AMOUNT"), "$4.50");
        texts = {"123"};
        QTest::mouseClick(f->Edits["INV_NUM"], Qt::LeftButton);
        money = C("10");
        QTest::mouseClick(f->Edits["AMOUNT"], Qt::LeftButton);
        EXPECT_EQ(prompts, (std::vector<std::string>{"Enter String/9/1", "Enter Money/4.50"}));
        f->Nav["Post"]->click();
        // The amount is found as a number, alone when the description is empty.
        f->CM_ClearClick();
        f->Criteria["AMOUNT"]->setText("10");
        f->Criteria["PRODDESC"]->setText("");
        f->Nav["Bottom"]->click();
        f->CM_Find->click();
        EXPECT_EQ(CalcTrim(Shown(f, "INV_NUM")), "123");
        // The prompt's Exit key changes nothing.
        prompts.clear();
        QTest::mouseClick(f->Edits["PERIOD"], Qt::LeftButton);
        EXPECT_EQ(prompts, std::vector<std::string>{"Enter String/10/1 year"});
        EXPECT_EQ(DM->tSerials.State(), TDataSetState::Browse);

        // The titles choose the index: Inv No, Sale Date, the details; the others none.
        struct TTitle { int column; const char* tag; };
        for (const TTitle& t : {TTitle{1, "SERDATE"}, TTitle{6, "SERDATE"}, TTitle{3, "SERDESC"}, TTitle{2, "SERPROD"},
                                TTitle{0, "SERINNUM"}}) {
            f->DBGrid2TitleClick(t.column);
            EXPECT_EQ(NtxActiveTag(DM->tSerials), t.tag) << t.column;
        }
        // by invoice number, blanks first: "        2" before "      123"
        EXPECT_EQ(f->DBGrid2->item(1, 0)->text().toStdString(), "      123");
        f->Pages->setCurrentIndex(0);
        Picture(f, "warranty-browse.png");
    });
    EXPECT_EQ(Serials(), "'      123'|1|Blue \"box\"|10.00|1 year\n'        2'|9|plain|6.50|2 years\n");
}

// The search boxes on a touch screen: the text prompt, the money prompt from the typed
// amount (written back only when changed); off a touch screen they are typed into. The sale
// date, searched and edited, goes through the date prompt on every terminal.
TEST_F(WarrantyEdit, SearchBoxesTakeTheTouchPromptsAndDatesTheDatePrompt) {
    PostWarrantySales();
    WithEditor([&](TfWarrantyEdit* f) {
        struct TCase { bool touch; const char* field; const char* before; const char* answer; const char* after; const char* prompt; };
        for (const TCase& c : {TCase{true, "PRODCODE", "", "9", "9", "Enter String/16/"},
                               TCase{true, "PRODDESC", "Flat", "", "Flat", "Enter String/40/Flat"},   // Exit
                               TCase{true, "AMOUNT", "$12.50", "12.5", "$12.50", "Enter Money/12.50"},
                               TCase{true, "AMOUNT", "$12.50", "10", "$10.00", "Enter Money/12.50"},
                               TCase{true, "AMOUNT", "$12.50", "12.345", "$12.50", "Enter Money/12.50"},   // refused
                               TCase{true, "AMOUNT", "abc", "0", "abc", "Enter Money/0.00"},
                               TCase{false, "PRODCODE", "1", "9", "1", ""}, TCase{false, "AMOUNT", "1", "9", "1", ""}}) {
            const std::string what = std::string(c.field) + " " + c.before + (c.touch ? " touch" : "");
            Store->SetTouchScreen(c.touch);
            f->Criteria[c.field]->setText(c.before);
            prompts.clear();
            texts.clear();
            if (*c.answer) texts = {c.answer};
            money = C(*c.answer ? c.answer : "0");
            QTest::mouseClick(f->Criteria[c.field], Qt::LeftButton);
            EXPECT_EQ(prompts, *c.prompt ? std::vector<std::string>{c.prompt} : std::vector<std::string>{}) << what;
            EXPECT_EQ(f->Criteria[c.field]->text().toStdString(), c.after) << what;
        }
        Store->SetTouchScreen(false);
        f->CM_ClearClick();

        // the sale-date search: the prompt opens at today, or at the typed date
        EXPECT_EQ(PickDate(f->Criteria["SER_DATE"], "01/02/2026"), "14/12/2026");
        EXPECT_EQ(f->Criteria["SER_DATE"]->text(), "01/02/2026");
        EXPECT_EQ(PickDate(f->Criteria["SER_DATE"], ""), "01/02/2026");
        EXPECT_EQ(f->Criteria["SER_DATE"]->text(), "01/02/2026");
        f->CM_ClearClick();

        // the Toast's sale date edited: the prompt at the stored date, the answer stored
        f->Criteria["PRODCODE"]->setText("9");
        f->CM_Find->click();
        ASSERT_EQ(CalcTrim(Shown(f, "PRODDESC")), "Toast");
        EXPECT_EQ(PickDate(f->Edits["SER_DATE"], "03/04/2026"), "14/12/2026");
        EXPECT_EQ(Shown(f, "SER_DATE"), "03/04/2026");
        f->Nav["Post"]->click();
        Picture(f, "warranty-edit.png");
    });
    const auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                        "import sys\nfrom dbfread import DBF\n"
                                        "for r in DBF(sys.argv[1] + '/SERIALS.DBF'): print(r['PRODCODE'].strip(), r['SER_DATE'])",
                                        data});
    EXPECT_EQ(r.out, "1 2026-12-14\n9 2026-04-03\n");
}

}  // namespace

// Insert pressed twice stays on one new row, and Cancel drops it: no blank record. What a
// field cannot hold (the separator, an amount wider than AMOUNT) is refused by its label and
// nothing is written.
TEST_F(WarrantyEdit, InsertTwiceThenCancelLeavesNoRowAndRefusalsNameTheBox) {
    PostWarrantySales();
    const std::string was = Serials();
    WithEditor([&](TfWarrantyEdit* f) {
        f->Nav["Insert"]->click();
        f->Nav["Insert"]->click();
        f->Nav["Cancel"]->click();
        f->Nav["Top"]->click();
        messages.clear();
        texts = {"Flat\xA6White"};
        QTest::mouseClick(f->Edits["PRODDESC"], Qt::LeftButton);
        // each refused amount mended back to what the row holds
        money.reset();
        moneys = {Currency::Parse("99999999999"), C("4.50")};
        QTest::mouseClick(f->Edits["AMOUNT"], Qt::LeftButton);
        moneys = {Currency::Parse("12.345"), C("4.50")};
        QTest::mouseClick(f->Edits["AMOUNT"], Qt::LeftButton);
        EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Description cannot hold the character '\xA6'",
                                                      "Sorry: Amount must be at most 999999999.99",
                                                      "Sorry: Amount takes at most 2 decimals"}));
        f->Nav["Post"]->click();
    });
    EXPECT_EQ(Serials(), was);
}

// The register's boxes on the real keyboard: a text or an amount its field cannot hold is
// refused by the box and its limit, the keyboard opens again at what was typed, and the
// mended value is the one posted (read back by dbfread).
// Another terminal deletes the Flat White's warranty while the editor shows it: a detail
// typed on it is told and written nowhere (before, it went into the deleted record without
// a word), and the editor stays usable.
TEST_F(WarrantyEdit, AWarrantyDeletedElsewhereTakesNothingTyped) {
    PostWarrantySales();
    const std::string file = JoinPath(data, "SERIALS.DBF");
    WithEditor([&](TfWarrantyEdit* f) {
        f->Criteria["PRODCODE"]->setText("1");
        f->CM_Find->click();
        ASSERT_EQ(CalcTrim(Shown(f, "PRODDESC")), "Flat White");
        // the other terminal: a process of its own sets the first record's deleted mark
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                            "import sys, struct\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "b[struct.unpack('<H', b[8:10])[0]] = ord('*')\n"
                                            "open(sys.argv[1], 'r+b').write(b)\n",
                                            file});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string before = postest::ReadFile(file);
        messages.clear();
        texts = {"Red"};
        QTest::mouseClick(f->Edits["USERDEF2"], Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The warranty could not be saved: the record was removed "
                                                     "at another terminal meanwhile. Nothing was changed."});
        EXPECT_EQ(DM->tSerials.State(), TDataSetState::Browse);
        f->Nav["Post"]->click();
        EXPECT_TRUE(postest::ReadFile(file) == before) << "nothing written";
    });
    EXPECT_EQ(Serials(), "'        2'|9|plain|6.50|2 years\n");
}

TEST_F(WarrantyEdit, ARefusedBoxIsAskedAgainAtWhatWasTypedOnTheKeyboard) {
    PostWarrantySales();
    Hub().OnKeyBoardText = programText;
    Hub().OnKeyBoardMoney = programMoney;
    const QString sep(QChar(0xA6));
    struct TCase {
        const char* field;
        QString refused, mended;
        std::string said, opened;   // the refusal; the text the keyboard opened at again
    } cases[] = {
        {"PRODDESC", "Flat" + sep + "White", "Flat White 2", "Sorry: Description cannot hold the character '\xA6'",
         "Flat\xA6White|40"},
        {"PERIOD", "3 yr\r\nlab", "3 years", "Sorry: Warranty Period cannot hold a line break", "3 yr\r\nlab|10"},
        {"USERDEF2", "Re" + sep + "d", "Red", "Sorry: Colour cannot hold the character '\xA6'", "Re\xA6" "d|30"},
        {"AMOUNT", "12.345", "12.34", "Sorry: Amount takes at most 2 decimals", ""},
    };
    WithEditor([&](TfWarrantyEdit* f) {
        f->Criteria["PRODCODE"]->setText("1");
        f->CM_Find->click();
        ASSERT_EQ(CalcTrim(Shown(f, "PRODDESC")), "Flat White");
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.field);
            messages.clear();
            std::vector<uitest::TKeyboardShowing> shown;
            uitest::AnswerKeyboard(c.refused, &shown, "", [&] {
                uitest::AnswerKeyboard(c.mended, &shown, std::string("warranty-refused-") + c.field + ".png");
            });
            QTest::mouseClick(f->Edits[c.field], Qt::LeftButton);
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            ASSERT_EQ(shown.size(), 2u);
            const std::string again = shown[1].Text + "|" + std::to_string(shown[1].Width);
            if (!c.opened.empty()) EXPECT_EQ(again, c.opened);
            else EXPECT_NE(again.find("12.345"), std::string::npos) << again;
        }
        f->Nav["Post"]->click();
        Picture(f, "warranty-mended.png");
    });
    EXPECT_EQ(Serials(), "'        1'|1|Red|12.34|3 years\n'        2'|9|plain|6.50|2 years\n");
    const auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                        "import sys\nfrom dbfread import DBF\n"
                                        "print(list(DBF(sys.argv[1] + '/SERIALS.DBF', encoding='cp437'))[0]['PRODDESC'])",
                                        data});
    EXPECT_EQ(r.out, "Flat White 2\n");
}

namespace {

// A box refused on the keyboard opens again at what was typed; left there with Escape, the
// prompt closes at once (it was asked again for ever, the refused text refused again) and
// the warranty keeps what it held: nothing is written.
TEST_F(WarrantyEdit, ARefusedBoxLeftWhereItIsAskedAgainWritesNothing) {
    PostWarrantySales();
    Hub().OnKeyBoardText = programText;
    const std::string file = JoinPath(data, "SERIALS.DBF");
    const std::string before = Serials();
    WithEditor([&](TfWarrantyEdit* f) {
        f->Criteria["PRODCODE"]->setText("1");
        f->CM_Find->click();
        ASSERT_EQ(CalcTrim(Shown(f, "PRODDESC")), "Flat White");
        const std::string bytes = postest::ReadFile(file);
        messages.clear();
        std::vector<uitest::TKeyboardShowing> shown;
        const auto disarm = uitest::RefuseThenEscape(QString("Re") + QChar(0xA6) + "d", &shown);
        QTest::mouseClick(f->Edits["USERDEF2"], Qt::LeftButton);
        disarm();
        ASSERT_EQ(shown.size(), 2u) << "the prompt opened again after Escape";
        EXPECT_EQ(shown[1].Text, "Re\xA6" "d");
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Colour cannot hold the character '\xA6'"});
        EXPECT_EQ(Shown(f, "USERDEF2"), "Blue \"box\"");
        f->Nav["Post"]->click();
        EXPECT_TRUE(postest::ReadFile(file) == bytes) << "nothing written";
    });
    EXPECT_EQ(Serials(), before);
}

}  // namespace
