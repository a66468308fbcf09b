/*
 * Offers two jobs on one small dialog: keying in a tare, which is kept in the shared globals, or
 * reading the scale through the sale controller's OnGetWeight and printing the weight on a ticket.
 * Both handlers end in accept(), also after a failed weighing, so an accepted result does not tell
 * that a weight was obtained.
 */
#include "ui/sale/TareWeight.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelItemExtras.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "ui/sale/DialogLook.h"

TfTareWeight::TfTareWeight(QWidget* parent) : QDialog(parent) {
    setObjectName("fTareWeight");
    setWindowTitle(QStringLiteral("Tare / Weigh"));
    auto* layout = new QHBoxLayout(this);
    cmWeigh = new QPushButton(QStringLiteral("Weigh"), this);
    cmWeigh->setObjectName("cmWeigh");
    cmTare = new QPushButton(QStringLiteral("Tare"), this);
    cmTare->setObjectName("cmTare");
    cmCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmCancel->setObjectName("cmCancel");
    MainButtonLook(cmCancel);
    for (auto* b : {cmWeigh, cmTare, cmCancel}) {
        b->setMinimumSize(120, 70);
        layout->addWidget(b);
    }
    connect(cmWeigh, &QPushButton::clicked, this, [this] { cmWeighClick(); });
    connect(cmTare, &QPushButton::clicked, this, [this] { cmTareClick(); });
    connect(cmCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfTareWeight::cmTareClick() {
    TPosGlobals& g = *PosGlobals;
    const Currency kg = g.KeyBoardFloat(g.TareWeight, false, "Enter Tare");   // left: answers the tare it had, kept
    // Zero is taken and so removes the tare; a negative value is ignored and the old one stays.
    if (kg >= Currency()) g.TareWeight = kg;
    accept();
}

void TfTareWeight::cmWeighClick() {
    TPosGlobals& g = *PosGlobals;
    TPosMain* c = g.GetPosMain();
    // Keeps a second tap from starting another weighing while the scale is read.
    setEnabled(false);
    // Minus one stands for no weight: it remains when there is no controller, no handler, or the
    // read throws, and all three lead to the message below. A weight of zero is printed.
    Currency weight = Currency(-1);
    try {
        if (c && c->OnGetWeight) weight = c->OnGetWeight();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Weigh: ") + e.what());
    }
    setEnabled(true);
    if (weight < Currency()) {
        g.MessageOk("Item did not weigh correctly", "Try Again");
    } else if (TPosPrinter* p = g.GetPosPrinter()) {
        p->ConnectReceiptPrinter();
        // The printer is shared, so its spool setting is remembered and put back whether printing
        // succeeds or throws.
        const bool was = p->SpoolOutput;
        p->SpoolOutput = true;
        try {
            for (const auto& l : WeightTicketLines(TClock::Today(), weight)) p->WriteLn(l);
            p->PrintReceiptEnd();
        } catch (...) {
            // The same clean-up as after a good print; the exception then goes on to the caller
            // and accept() is not reached.
            p->SpoolOutput = was;
            p->DisconnectReceiptPrinter(1);
            throw;
        }
        p->SpoolOutput = was;
        p->DisconnectReceiptPrinter(1);
    }
    accept();
}
