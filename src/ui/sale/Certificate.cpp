/*
 * Lets the user pick a line of the current sale, edit its notes and the owner's name, and write
 * them to a certificate feed table. Execute fills the list from CurrentSale and runs the dialog
 * modally; a pick in the list reloads the notes through LoadNotes. PrintClick works in a fixed
 * order: check the typed text, write the table, then make sure the report template is present. A
 * step that fails ends it with a message, and the dialog stays open.
 */
#include "ui/sale/Certificate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/ZelItemExtras.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/MiscFuncs.h"
#include "ui/sale/DialogLook.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"

TfCertificate::TfCertificate(QWidget* parent) : QDialog(parent) {
    setObjectName("fCertificate");
    setWindowTitle(QStringLiteral("Item Certificate"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Items = new QComboBox(this);
    Items->setObjectName("Items");
    form->addRow(QStringLiteral("PLU Item for which a certificate is required"), Items);
    ID_Owner = new QLineEdit(this);
    ID_Owner->setObjectName("ID_Owner");
    ID_Owner->setMaxLength(40);
    form->addRow(QStringLiteral("Owner's Name"), ID_Owner);
    ID_PLU = new QPlainTextEdit(this);
    ID_PLU->setObjectName("ID_PLU");
    form->addRow(QStringLiteral("PLU Notes"), ID_PLU);
    ID_Stock = new QLineEdit(this);
    ID_Stock->setObjectName("ID_Stock");
    // Kept out of sight, yet PrintClick still reads its text as the stock value for the table.
    ID_Stock->hide();
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrint = new QPushButton(QStringLiteral("&Print Certificate"), this);
    btnPrint->setObjectName("btnPrint");
    btnDone = new QPushButton(QStringLiteral("&Done"), this);
    btnDone->setObjectName("btnDone");
    for (auto* b : {btnPrint, btnDone}) {
        MainButtonLook(b);
        b->setMinimumSize(150, 44);
        buttons->addWidget(b);
    }
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only when the user picks an entry, not when code sets the index, so Execute
    // has to call LoadNotes itself.
    connect(Items, &QComboBox::activated, this, [this](int i) { LoadNotes(Items->itemData(i).toInt()); });
    layout->addLayout(buttons);
    resize(640, 420);
}

void TfCertificate::LoadNotes(int Line) {
    // Lines count from 1. Outside the sale, the memo keeps the text it has.
    if (!CurrentSale || Line < 1 || Line > CurrentSale->ItemCount()) return;
    std::vector<std::string> notes;
    CurrentSale->Line(Line).GetNotes(notes);
    std::string text;
    for (const auto& n : notes) text += (text.empty() ? "" : "\n") + n;
    ID_PLU->setPlainText(AnsiToQ(text));
}

void TfCertificate::Execute(int Line) {
    Items->clear();
    // The caller must have set CurrentSale before this runs.
    TSell& sale = *CurrentSale;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& l = sale.Line(i);
        // Only the part after "=" is shown; the line number rides as the entry's data.
        Items->addItem(AnsiToQ(PadRight(l.CODE, 16) + "  " + l.DESC), i);
    }
    const int at = std::clamp(Line, 1, std::max(1, sale.ItemCount())) - 1;
    Items->setCurrentIndex(sale.ItemCount() ? at : -1);
    ID_Owner->setText(Shopper && !Shopper->AccountNum.empty() ? AnsiToQ(Shopper->DisplayName) : QString());
    LoadNotes(at + 1);
    exec();
}

void TfCertificate::PrintClick() {
    TPosGlobals& g = *PosGlobals;
    std::vector<std::string> refused;
    const std::string owner = TypedText(ID_Owner->text(), "Owner", refused);
    const std::string stock = TypedText(ID_Stock->text(), "Stock", refused);
    std::string notes = TypedText(ID_PLU->toPlainText(), "Notes", refused);
    if (!refused.empty()) {
        g.MessageOk(RefusalText(refused), "Item Certificate");
        return;
    }
    // With "a\nb" the break is found at 1, the text becomes "a\r\nb" and the search resumes at 3.
    // Stepping by only 1 would find the same line feed again and never end.
    for (size_t p = 0; (p = notes.find('\n', p)) != std::string::npos; p += 2) notes.replace(p, 1, "\r\n");
    try {
        WriteCertificateTable(TPosGlobals::EXEPath(), owner, stock, notes);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("CERTIFICATE.DBF: ") + e.what());
        g.MessageOk(FailureText(e, "The certificate", "saved"), "Item Certificate");
        return;
    }
    bool present = false;
    try {
        present = EnsureCertificateTemplate(TPosGlobals::EXEPath(), g.DataPath());
    } catch (const std::exception& e) {
        // Only logged here: present stays false, so the user gets the missing-file message below.
        // The table already written stays.
        TDM::BugTrack(std::string("CERTIFICATE.RPT: ") + e.what());
    }
    if (!present) {
        g.MessageOk("Could not find Reports file CERTIFICATE.RPT in local path or on server.",
                    "Sorry - Report File Missing");
        return;
    }
    g.MessageOk("Need programming to print a certificate.", "Code required");
}
