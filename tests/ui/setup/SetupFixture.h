#pragma once
// What the setup page tests share: a terminal started through the program's wiring with
// its setup navigator, and readers of the tables the pages write (dbfread).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>

#include "../shell/TerminalFixture.h"
#include "../shell/UiDriver.h"
#include "ui/setup/ImageBrowser.h"
#include "dbf/DbfTable.h"
#include "ui/setup/General.h"
#include "ui/setup/Setup.h"

namespace setuptest {
namespace fs = std::filesystem;

// Another terminal deleting rows of Table while a page shows them: a process of its own
// sets the deleted mark of every row whose fields hold the values of Match (stripped).
inline void DeleteElsewhere(const std::string& Table, const std::map<std::string, std::string>& Match) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys, struct\n"
                                     "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                     "n = struct.unpack('<I', b[4:8])[0]; h, l = struct.unpack('<HH', b[8:12])\n"
                                     "f, off = {}, 1\n"
                                     "for i in range(32, h - 1, 32):\n"
                                     "    f[bytes(b[i:i + 11]).split(b'\\0')[0].decode()] = (off, b[i + 16]); off += b[i + 16]\n"
                                     "want = dict(a.split('=', 1) for a in sys.argv[2:])\n"
                                     "for r in range(n):\n"
                                     "    at = h + r * l\n"
                                     "    get = lambda k: bytes(b[at + f[k][0]:at + f[k][0] + f[k][1]]).decode('cp1252').strip()\n"
                                     "    if all(get(k) == v for k, v in want.items()): b[at] = ord('*')\n"
                                     "open(sys.argv[1], 'r+b').write(b)\n",
                                     Table};
    for (const auto& [field, value] : Match) argv.push_back(field + "=" + value);
    const auto r = postest::RunProgram(argv);
    ASSERT_EQ(r.exitCode, 0) << r.out;
}

// Another terminal changing rows of Table while a page shows them: a handle of its own on
// the file sets the fields of Set in every live row whose fields hold the values of Match
// (stripped), each under its record lock. Returns the rows changed.
inline int ChangeRowsElsewhere(const std::string& Table, const std::map<std::string, std::string>& Match,
                               const std::map<std::string, std::string>& Set) {
    auto stripped = [](std::string v) {
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        return v;
    };
    TDbfTable t;
    t.SetDatabaseName(fs::path(Table).parent_path().string());
    t.SetTableName(fs::path(Table).filename().string());
    t.Open();
    int changed = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        bool match = true;
        for (const auto& [field, value] : Match) match = match && stripped(t.FieldByName(field).AsString()) == value;
        if (!match) continue;
        PostRecord(t, false, [&] {
            for (const auto& [field, value] : Set) t.FieldByName(field).SetAsString(value);
        });
        ++changed;
    }
    t.Close();
    return changed;
}

// The lines a python3 script prints (dbfread reading a table), checked to have run.
inline std::vector<std::string> PythonLines(const std::string& Script, const std::vector<std::string>& Args) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", Script};
    argv.insert(argv.end(), Args.begin(), Args.end());
    auto run = postest::RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What a Perl script prints with the table at Path open as $t through Perl's XBase,
// checked to have run.
inline std::string PerlXBase(const std::string& Script, const std::string& Path) {
    auto run = postest::RunProgram({"/usr/bin/perl", "-e",
                                    "use XBase; my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;" + Script,
                                    Path});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
}

// The values of the settings table at path as dbfread reads them: SECTION -> VALUE.
inline std::map<std::string, std::string> ReadSettings(const std::string& path) {
    auto run = postest::RunProgram({"/usr/bin/python3", "-c",
                                    "import dbfread,sys\n"
                                    "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                                    "  print(r['SECTION'].strip()+'\\t'+(r['VALUE'] or '').strip())\n",
                                    path});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::map<std::string, std::string> out;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// Rows of a table as dbfread reads them, one "F1=v1|F2=v2" text per record. Blank, 0 and
// False all read as "" unless KeepFalse, when only a blank (None) does.
inline std::vector<std::string> ReadRows(const std::string& path, const std::string& fields, bool KeepFalse = false) {
    const std::string value = KeepFalse ? "(r[f] if r[f] is not None else '')" : "(r[f] or '')";
    return PythonLines("import dbfread,sys\n"
                       "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                       "  print('|'.join(f+'='+str(" + value + ").strip() for f in sys.argv[2].split(',')))\n",
                       {path, fields});
}

inline void AppendRow(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    TDbfTable t;
    t.SetDatabaseName(fs::path(path).parent_path().string());
    t.SetTableName(fs::path(path).filename().string());
    t.Open();
    PostRecord(t, true, [&] {
        for (auto& [f, v] : values) t.FieldByName(f).SetAsString(v);
    });
    t.Close();
}

// The texts a window cuts: each label (not word-wrapped) or check box shown whose text
// needs more width than it has.
inline std::vector<std::string> CutTexts(QWidget* w) {
    std::vector<std::string> cut;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisible()) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c); l && !l->wordWrap() && l->pixmap().isNull()) text = l->text();
        else if (auto* b = qobject_cast<QCheckBox*>(c)) text = b->text();
        else continue;
        if (!text.isEmpty() && c->sizeHint().width() > c->width())
            cut.push_back(text.toStdString() + " (" + std::to_string(c->width()) + " of " +
                          std::to_string(c->sizeHint().width()) + ")");
    }
    return cut;
}

// The picture browser, when it shows, answers with the file Name of its list and OK.
inline void WhenBrowsingChoose(const std::string& Name) {
    uitest::WhenModal([Name](QWidget* w) {
        auto* b = qobject_cast<TfImageBrowser*>(w);
        ASSERT_NE(b, nullptr);
        b->FileList->setCurrentItem(b->FileList->findItems(QString::fromStdString(Name), Qt::MatchExactly).at(0));
        b->btnOK->click();
    });
}

inline void SavePicture(QWidget* w, const std::string& name) {
    w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + name));
}

struct SetupFixture : TTerminalFixture {
    TfSetupForm* nav = nullptr;

    void Start(const std::string& termId = "001") {
        ASSERT_TRUE(StartTerminal(termId));
        Welcome().show();
    }
    // "Setup / Options" with a manager's code, through the program's wiring.
    void OpenSetup(const std::string& Manager = "1") {
        codes = {Manager};
        Welcome().CM_SetupClick(true);
        nav = dynamic_cast<TfSetupForm*>(Welcome().fSetup.get());
        ASSERT_NE(nav, nullptr);
        ASSERT_TRUE(nav->isVisible());
    }
    // The page of a navigator entry, opened docked (again, when it was the last one).
    template <class P> P* OpenEntry(const char* Entry) {
        if (!nav) OpenSetup();
        if (nav->CurrentEntry() == Entry) nav->OpenPage("$ Modifiers");
        nav->OpenPage(Entry);
        auto* p = dynamic_cast<P*>(nav->CurrentPage());
        EXPECT_NE(p, nullptr) << Entry;
        return p;
    }
    TfGeneral* OpenGeneral() { return OpenEntry<TfGeneral>("General"); }
    std::string StoreTable() { return JoinPath(data, "Tovrin.dbf"); }
    std::string TerminalTable() { return JoinPath(TerminalDir(), "TovrinL.dbf"); }
    std::string Stored(const std::string& key) { return ReadSettings(StoreTable())[key]; }
    template <class W> W* Control(QWidget* g, const char* name) {
        auto* w = g->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Type(QWidget* g, const char* name, const QString& text) { Control<QLineEdit>(g, name)->setText(text); }
    void Tick(QWidget* g, const char* name, bool on) {
        auto* c = Control<QCheckBox>(g, name);
        if (c->isChecked() != on) c->click();
    }
};

} // namespace setuptest
