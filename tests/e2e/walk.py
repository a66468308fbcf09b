#!/usr/bin/python3
"""The program walk: one clerk's shift on the real posclient, driven as a clerk drives it.

  walk.py --build BUILD [--gallery DIR] [--own-display] [--keep]

The demo's store (scripts/demo-store), the store server and the shopper server on
loopback, a receipt and a kitchen printer as loopback sinks, Xvfb at 1024x768 with no
window manager (or, with --own-display, the display of $DISPLAY) and BUILD's posclient.
Windows are found by their titles, buttons by their place in the 1024x768 layout. Each
step writes a picture into the gallery (walk-01-start-menu.png ... walk-11-z-report.png) and
checks by a window title, the rows written, the peer's state or the bytes at a sink that
it happened; a failure prints the step, the last picture and the program's stderr. After
the shift the program is started again on the same store as Fine Dining for one table's
sale and the way back to the start menu (walk-12-*).
"""
import argparse
import os
import re
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkrig import Rig, StepFailed, wait_for  # noqa: E402

from dbfread import DBF  # noqa: E402

SEP = "\xa6"
SALES = "Orvane POS Ver."          # the sales screen
START = "Welcome to Orvane POS"    # the start menu
CLERK = "Enter Clerk ID"           # the clerk prompt (and the manager's code)
TENDER = "Receive Payment"
REFUND_TENDER = "Pay Refund"
MESSAGE = "Message"                # the yes/no boxes
MENU_TITLE = "POS Client"          # a popup menu carries only the program's name

# Places in the 1024x768 layout, inside the window named.
START_SALES, START_REPORTS, START_QUIT = (200, 68), (200, 162), (813, 254)
START_SUPPLIES = (813, 68)   # "Order Printer Rolls"
SUPPLIES = "Order Supplies"
KEYPAD, KEYPAD_ACCEPT = {"1": (40, 276), "2": (116, 276)}, (116, 344)   # the clerk prompt's keypad
MENU_ORANGE_JUICE, MENU_TOAST = (44, 327), (44, 492)  # the sales screen's main menu
BTN_MANAGER, BTN_REFUND, BTN_SUSPEND, BTN_PAY = (34, 637), (543, 637), (926, 637), (990, 637)
BOX_NO, BOX_YES = (297, 148), (398, 148)
TENDER_Q50, TENDER_KEY4, TENDER_CHEQUE = (58, 369), (492, 114), (100, 82)
TENDER_SPLIT, TENDER_OK, TENDER_CANCEL = (492, 408), (513, 520), (642, 520)
SPLIT_SELECTED, SPLIT_ACCEPT = (450, 52), (450, 567)
PREVIEW_CLOSE = (332, 498)
REFUND_ITEM = (86, 57)   # second entry of the refund menu
X_REPORT_ITEM = (86, 57)   # second entry of the report menu: "DURING DAY X" (End of Shift is not listed)
Z_REPORT_ITEM = (86, 15)   # first entry of the report menu: "END OF DAY"
OUTPUT_BOX, OUTPUT_SCREEN = "Are you Sure?", (70, 231)   # "Print Report to": its "Screen" button
CLERK_REPORT_ITEM = (86, 519)   # thirteenth entry of the report menu: "Clerk Report"
CASHUP = "Cashup"                # the drawer count before the X and the Z (Reports:Cashup on)
CLERK_REPORT = "Clerk Report"
BACKUP_DIALOG = "Where should the backup file go?"
PREVIEW = "Print Preview"
JOURNAL = "Electronic Journal"
BTN_LAYBY, LAYBY_PROMPT = (979, 494), "Enter Layby number"   # the layby panel (Layby:ShowPanel)
JOURNAL_ITEM = (86, 147)   # fourth entry of Sam's manager menu
ATTENDANCE_ITEM, ATTENDANCE = (86, 231), "Time and Attendance"   # the manager's sixth entry
REPORTS_ITEM = (86, 105)   # third entry of the manager menu: "Reports"
END_OF_SHIFT_ITEM = (86, 15)   # first entry of its reports menu: "End of Shift"
JOURNAL_CLOSE = (933, 709)   # the viewer's Close
SETUP, START_SETUP = "General Store Setup", (813, 162)   # the setup navigator and its start menu button
SHIFT_SNAPSHOT_ITEM, CLERK_TENDER_ITEM = (86, 57), (86, 99)   # second and third entries of the reports menu
MANAGER_PROMPT = "Enter Manager ID"   # the manager check before the snapshot
MENU_EDITOR = "Menu Button Editor"
MISC_PAYMENTS, MISC_PAY_INVOICE = "Misc Payment Operations", (439, 89)   # "Receive Invoice Payment"
DEBTORS_PAGE, DEBTORS_SELECT = "Debtors", (510, 562)   # the debtor chooser and its Select
MONEY_PROMPT, DEBTOR_TENDER, TENDER_Q10 = "Enter Money", "Receive Debtor Payment", (266, 369)
DEBTOR_PAYMENT, DEBTOR_PAYMENT_PROCESS = "Debtor Invoice Payment", (77, 216)   # the 720 x 250 form's Process
MENU_NEXT_PAGE, MENU_BAKERY = (44, 548), (44, 272)   # the main menu's page arrow; "Bakery" on its second page
MISC_MANAGE_LAYBY, PICKER = (156, 221), "Frequent Shoppers"   # the menu's "Manage Layby"; the member picker
PICKER_CANCEL = (953, 675)   # the picker's Cancel (its window is 1000 x 700)
BTN_CLERK = (224, 637)   # the clerk key
TABLE_MAP = "Select Active Table"
MAP_TABLE_ONE = (100, 150)   # table 1 on the map (the map's own window), as the walk places it

# Step 2, worked by hand from the store mkstore makes (tools/mkstore: items 6 Orange
# Juice 6.00, 7 Lemonade 4.00, 8 Sparkling Water 3.50, all department 2 "Drinks",
# group 1, tax code 1; K7SETUP TAX1 = 10 %, inside the price):
#   6.00 + 4.00 + 2 x 3.50 = 17.00; $50 tendered, change 50.00 - 17.00 = 33.00.
#   GST per line: 6.00/11 = 0.545 -> 0.55, 4.00/11 = 0.364 -> 0.36, 7.00/11 = 0.636 -> 0.64;
#   the sale's GST is the sum of the rounded lines, 1.55 (not 17.00/11 = 1.5454 -> 1.55 either way).
CASH_SALE_HEAD = {"TR_TYPE": "PUR", "CLERK": "2", "CASH_AMT": 50.00, "CHANGE_AMT": 33.00, "INVTOTAL": 17.00,
                  "CHQ_AMT": 0.00}
CASH_SALE_LINES = [  # code, qty, price, line total, department
    ("6", 1.0, 6.00, 6.00, 2),
    ("7", 1.0, 4.00, 4.00, 2),
    ("8", 2.0, 3.50, 7.00, 2),
]
# Every TRSUM100 row the sale moves but the hour rows (CATEG|NUMBR: +quantity, +amount, +GST):
CASH_SALE_TOTALS = {
    "1|02": (4, 17.00, 1.55),   # department 2: 1 + 1 + 2 units; GST 0.55 + 0.36 + 0.64
    "8|01": (4, 17.00, 1.55),   # group 1, the same lines
    "2|01": (4, 17.00, 0.00),   # gross sales
    "2|02": (1, 17.00, 0.00),   # net sales: one sale
    "2|03": (1, 0.00, 0.00),    # one customer
    "2|04": (1, 17.00, 0.00),   # cash in the drawer: 50.00 less 33.00 change
    "3|80": (1, 17.00, 0.00),   # cash taken
    "2|11": (1, 1.55, 0.00),    # GST collected
    "2|15": (1, 0.00, 0.00),    # nothing untaxed
    "5|2": (4, 17.00, 0.00),    # clerk 2, Sam
}
# The receipt as the printer gets it (40 columns, ESC ! 16 for the double-height TOTAL and
# CHANGE lines), from the store line to the item count; the sale's time is today's.
CASH_SALE_RECEIPT = [
    r"Store 100                       Till 001",
    r"Sale No\. 1              \d\d/\d\d/\d{4} \d\d:\d\d",
    r"Clerk: Sam           ",
    r"Tax Invoice",
    r"",
    r"                                     \$",
    r" \*6 Orange Juice                     \$6\.00",
    r" \*7 Lemonade                         \$4\.00",
    r" \*8 Sparkling Water             ",
    r"  2\.00 @ \$3\.50                       \$7\.00",
    r"-{40}",
    r"\x1b!\x10                     TOTAL   \$     17\.00",
    r"\x1b!\x00                GST Amount   \$      1\.55",
    r"-{40}",
    r"             CASH Tendered   \$     50\.00",
    r"\x1b!\x10               C H A N G E   \$     33\.00",
    r"\x1b!\x00-{40}",
    r"Total Items: 4",
]

DRAWER_PULSE = b"\x1bp\x00\x19\xfa"

# Step 6c, the shift report of steps 2 to 6 (the first shift on the terminal), worked by
# hand: five paid sales (steps 2, 3, the Orange Juice of 4, the Toast of 5, the refund of
# 6); net 17.00 + 10.00 + 6.00 + 6.50 - 4.00 = 35.50; cash in the drawer 17.00 (50.00 less
# 33.00 change) + 4.00 + 6.00 + 6.50 - 4.00 = 29.50, and the 10.00 debtor payment of 6f:
# 39.50 (five customers: the debtor paying an account is none); cheque 6.00; the Lemonade
# parked as SMITH, 4.00 open; 2 x 20.00 counted: declared 40.00, variance 40.00 - 39.50 =
# 0.50. Every record carries the clerks' drawer, the demo's Print:Port20, the receipt
# printer ("Receipt printer" in PRNTPORT, the count's label cut to 28 characters).
def money_line(label, amount):
    return "%28s  $ %8s" % (label, amount)


SHIFT_REPORT = [
    "          Cash from Sales    $40.00\r\n",
    "DRAWER: 0, NRECEIPT\r\n\r\nNumber of Cust.                  5\r\n" + money_line("Net Sales", "35.50") + "\r\n"
    + money_line("Cash in Drawer", "39.50") + "\r\n" + money_line("Cheque in Drawer", "6.00") + "\r\n",
    money_line("Debtor Payments", "10.00") + "\r\n",
    money_line("1 open sale(s)", "4.00") + "\r\n" + money_line("Cash Declared Receipt printe", "40.00") + "\r\n"
    + money_line("Cash Variance Receipt printe", "0.50") + "\r\n",
]

# Step 3: Orange Juice and Lemonade, 10.00; 4.00 in cash, the rest (6.00) by cheque.
SPLIT_TENDER_HEAD = {"TR_TYPE": "PUR", "CASH_AMT": 4.00, "CHQ_AMT": 6.00, "CHANGE_AMT": 0.00, "INVTOTAL": 10.00}
SPLIT_TENDER_RECEIPT = [r"             CASH Tendered   \$      4\.00", r"           CHEQUE Tendered   \$      6\.00"]

# Step 4: Orange Juice (6.00) and Lemonade (4.00) parked as "SMITH"; recalled, the Orange
# Juice split off and paid in cash (6.00); the Lemonade (4.00) parked again.
PARKED = "SMITH"

# Step 6f: 10.00 received from ACME (1001), who owes nothing: exact cash, the money stays
# unallocated on the debtor's PAY invoice.
DEBTOR_PAYMENT_HEAD = {"TR_TYPE": "PAY", "CLERK": "1", "INVTOTAL": 10.00, "CASH_AMT": 10.00, "CHANGE_AMT": 0.00}
DEBTOR_PAYMENT_RECEIPT = [r"Customer: ", r"Acme Pty Ltd", r"Acc Code: ACME", r"Payment Received   \$     10\.00",
                          r"CASH Tendered   \$     10\.00"]

# Step 6: "Refund Item" with the manager's code, then a Lemonade (4.00): a refund line of
# -1, -4.00, paid out in cash.
REFUND_LINES = [("7", -1.0, -4.00)]
REFUND_HEAD = {"INVTOTAL": -4.00, "CASH_AMT": -4.00, "CHANGE_AMT": 0.00}


def rows(store, table):
    """The rows of a store table (read again each time; a half-written file reads as not yet)."""
    name = next(f for f in os.listdir(store) if f.upper() == table.upper() + ".DBF")
    try:
        return list(DBF(os.path.join(store, name), encoding="cp437"))
    except Exception:
        return None


class Walk:
    def __init__(self, rig):
        self.rig = rig
        self._started = time.monotonic()
        self.step = "setting up"
        self.store = None

    # Each step is printed as it begins, so a watcher of the walk sees where it is.
    @property
    def step(self):
        return self._step

    @step.setter
    def step(self, text):
        self._step = text
        print("walk: %5.1f s  %s" % (time.monotonic() - self._started, text), flush=True)

    # ------------------------------------------------------------------ helpers
    def click(self, title, at):
        self.rig.click(self.rig.window(title), *at)

    def click_until_changed(self, win, at, what):
        """Clicks at inside win until the screen changes, then waits for it to settle. A
        loaded machine can look still for longer than a settle's look lasts before it shows
        what a click opens; a click the program dropped while busy is given again."""
        shown = self.rig.screen()
        for attempt in range(3):
            self.rig.click(win, *at)
            try:
                wait_for(what, lambda: self.rig.screen() != shown, 20)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        self.rig.settle()

    def popup_menu(self, press):
        """The popup menu that press() opens (its title is only the program's name). The
        program drops clicks while it waits for the store server, as it should: a click
        that left no menu is given again, as a clerk would."""
        def find():
            for w in reversed(self.rig.windows()):
                if w[1].strip() == MENU_TITLE and w[4] < 400:
                    return w
            return None
        for _ in range(3):
            press()
            try:
                return wait_for("a popup menu", find, 20)
            except StepFailed:
                pass
        return wait_for("a popup menu", find, 1)

    def clerk_on(self, code, typed):
        self.rig.window(CLERK)
        if typed:
            self.rig.type(code)
            self.rig.key("Return")
        else:
            for ch in code:
                self.click(CLERK, KEYPAD[ch])
            self.click(CLERK, KEYPAD_ACCEPT)
        # The sales screen takes clicks once the prompt has let go of them.
        self.rig.gone(CLERK)
        self.rig.settle()

    def sell_typed(self, code, qty=None):
        if qty:
            self.rig.type(str(qty))
            self.rig.key("KP_Multiply")
        self.rig.type(code)
        self.rig.key("Return")

    def pay(self, title=TENDER):
        """Pay -> "Is this a VIP customer?" No -> the tender screen (title: a refund's)."""
        self.click(SALES, BTN_PAY)
        box = self.rig.window(MESSAGE)
        self.rig.click(box, *BOX_NO)
        return self.rig.window(title)

    def heads(self, n):
        """Waits for the n-th POSHEAD row and gives the rows."""
        def enough():
            r = rows(self.store, "POSHEAD")
            return r if r is not None and len(r) >= n else None
        return wait_for("POSHEAD row %d" % n, enough, 60)

    def lines_of(self, number):
        return [r for r in rows(self.store, "POSLINE") if r["TRSNUM"].strip() == number.strip()]

    def peer(self, *fields):
        """One exchange with the store server (a line of fields), its reply lines."""
        with socket.create_connection(("127.0.0.1", self.rig.port + 1), timeout=30) as s:
            s.sendall(SEP.join(fields).encode("latin-1") + b"\r\n")
            out = b""
            while True:
                b = s.recv(65536)
                if not b:
                    break
                out += b
        lines = out.decode("latin-1").split("\r\n")
        if lines and lines[0].startswith("B" + SEP):
            lines = lines[1:]
        return [l for l in lines if l]

    def parked(self):
        """The sales parked under a name: {name: [(code, qty, price)]} and who holds each."""
        names = [l for l in self.peer("TABLE", "100", "NAMES", "9998") if l not in ("DATA", SEP + "DATA")
                 and not l.startswith("STAT" + SEP)]
        sales = {}
        for n in names:
            lines = [l.split(SEP) for l in self.peer("TABLE", "100", "PREVIEW", n)
                     if l.startswith(n + SEP)]
            sales[n] = [(f[7], float(f[9]), float(f[10])) for f in lines]
        holders = {}
        for l in self.peer("TABLE", "100", "ALL"):
            f = l.split(SEP)
            if len(f) >= 7 and f[1]:
                holders[f[1]] = f[6]
        return sales, holders

    def check(self, what, got, want):
        if got != want:
            raise StepFailed("%s: got %r, want %r" % (what, got, want))

    def receipt(self, n):
        """The n-th receipt at the receipt printer (each ends with the cut, GS V 1), as lines."""
        def nth():
            parts = self.rig.receipt.bytes().split(b"\x1dV\x01")
            return parts[n - 1] if len(parts) > n else None
        return wait_for("receipt %d at the receipt printer" % n, nth, 60).decode("cp437").split("\r\n")

    def check_receipt(self, n, want):
        """The receipt has the lines want (patterns), one after another."""
        got = self.receipt(n)
        for at, line in enumerate(got):
            if len(got) - at >= len(want) and all(re.fullmatch(p, l) for p, l in zip(want, got[at:])):
                return
        raise StepFailed("receipt %d is not as worked by hand:\n%s\nwant the lines:\n%s" % (
            n, "\n".join(map(repr, got)), "\n".join(want)))

    def report_at_printer(self, printed, what, wants):
        """The report ending with "END OF REPORT" at the receipt printer after the first
        printed bytes (a preview shown first, for Screen or Both, is closed), with the lines
        wants in it."""
        r = self.rig

        def out():
            previews = [w for w in r.windows() if w[1].startswith(PREVIEW)]
            if previews:
                r.settle()
                r.click(previews[-1], *PREVIEW_CLOSE)
            return b"END OF REPORT" in r.receipt.bytes()[printed:]
        wait_for(what + " at the receipt printer", out, 60)
        got = r.receipt.bytes()[printed:].decode("cp437")
        for want in wants:
            if want not in got:
                raise StepFailed("%s has no %r:\n%s" % (what, want, got))

    def count_drawer(self, twenties):
        """The cash-up count typed as a manager types it: the focus starts on the first
        count (0.05); sixteen Tabs reach the 20.00 row's count; Print (Alt+P)."""
        r = self.rig
        r.window(CASHUP, 60)
        r.settle()
        if twenties:
            r.key(*["Tab"] * 16)
            r.key("ctrl+a")
            r.type(str(twenties))
            r.key("Tab")
            r.settle()
        return r

    def check_head(self, head, want):
        for k, v in want.items():
            got = head[k].strip() if isinstance(head[k], str) else round(head[k] or 0, 2)
            self.check("POSHEAD " + k, got, v)

    # ------------------------------------------------------------------ the shift
    def run(self):
        r = self.rig
        self.step = "1 start -> start menu -> Sales Screen -> clerk 2"
        r.window(START, 120)
        r.settle()
        r.picture("walk-01-start-menu")
        self.store = os.path.join(r.demo, "store")
        before = self.totals()
        self.click(START, START_SALES)
        r.window(CLERK)
        self.clerk_on("2", typed=False)
        r.window(SALES)
        if any(t.startswith(START) for t in r.titles()):
            raise StepFailed("the start menu is still up under the sales screen")

        self.step = "2 a cash sale: menu button, typed code, quantity 2, Pay, $50, OK"
        self.click(SALES, MENU_ORANGE_JUICE)
        self.sell_typed("7")
        self.sell_typed("8", qty=2)
        tender = self.pay()
        r.click(tender, *TENDER_Q50)
        r.click(tender, *TENDER_OK)
        heads = self.heads(1)
        r.window(CLERK)
        r.settle()
        r.picture("walk-02-cash-sale")
        head = heads[0]
        self.check_head(head, CASH_SALE_HEAD)
        got = [(l["CODE"].strip(), l["QTY"], round(l["PRICE"], 2), round(l["LINETOT"], 2), l["DEPT"])
               for l in self.lines_of(head["NUMBER"])]
        self.check("POSLINE rows of the cash sale", got, CASH_SALE_LINES)
        after = self.totals()
        moved = {k: tuple(round(a - b, 2) for a, b in zip(after.get(k, (0, 0, 0)), before.get(k, (0, 0, 0))))
                 for k in set(after) | set(before)}
        # the hour rows (category 4) depend on the time of day the walk runs
        moved = {k: v for k, v in moved.items() if v != (0, 0, 0) and not k.startswith("4|")}
        self.check("TRSUM100 rows moved by the cash sale", moved,
                   {k: tuple(float(x) for x in v) for k, v in CASH_SALE_TOTALS.items()})
        self.check_receipt(1, CASH_SALE_RECEIPT)
        # the GST the receipt prints is the GST the books took (TRSUM 2/11's change)
        gst = [re.search(r"GST Amount +\$ +(-?[\d.]+)", l) for l in self.receipt(1)]
        gst = [float(m.group(1)) for m in gst if m]
        self.check("the receipt's GST against TRSUM 2/11", gst, [moved["2|11"][1]])
        # the demo's cash drawer hangs off the receipt printer (ESC p 0 25 250)
        wait_for("the drawer pulse at the receipt printer", lambda: DRAWER_PULSE in r.receipt.bytes(), 60)

        self.step = "3 the clerk prompt (Enter) -> a split tender, 4.00 cash, 6.00 cheque"
        self.clerk_on("2", typed=True)
        self.sell_typed("6")
        self.sell_typed("7")
        tender = self.pay()
        r.click(tender, *TENDER_KEY4)
        r.click(tender, *TENDER_CHEQUE)
        r.settle()
        r.picture("walk-03-split-tender")
        r.click(tender, *TENDER_OK)
        heads = self.heads(2)
        self.check_head(heads[1], SPLIT_TENDER_HEAD)
        self.check_receipt(2, SPLIT_TENDER_RECEIPT)

        self.step = "4 a sale parked as SMITH, recalled, split: Orange Juice paid, Lemonade parked again"
        self.clerk_on("2", typed=True)
        self.sell_typed("6")
        self.sell_typed("7")
        self.click(SALES, BTN_SUSPEND)
        r.window("Name of suspended sale")
        r.type(PARKED)
        r.key("Return")
        self.click("Print Preview", PREVIEW_CLOSE)
        r.gone("Print Preview")
        sales, holders = self.parked()
        self.check("the parked sales at the store server", sales,
                   {PARKED: [("6", 1.0, 6.0), ("7", 1.0, 4.0)]})
        self.check("who holds SMITH", holders.get(PARKED), "")
        self.clerk_on("2", typed=True)
        self.click(SALES, BTN_SUSPEND)   # with nothing on the screen: the parked sale comes back
        wait_for("SMITH held by terminal 001", lambda: self.parked()[1].get(PARKED) == "001", 30)
        # the server marks the sale held before this terminal has loaded its lines
        wait_for("the recall's progress window to close",
                 lambda: not any(t.startswith("Progress") for t in r.titles()), 30)
        tender = self.pay()
        r.click(tender, *TENDER_SPLIT)
        split = r.window("Split Items from Bill")
        r.click(split, *SPLIT_SELECTED)
        r.settle()
        r.picture("walk-04-park-recall-split")
        r.click(split, *SPLIT_ACCEPT)
        r.gone("Split Items from Bill")
        tender = r.window(TENDER)
        r.click(tender, *TENDER_OK)
        heads = self.heads(3)
        self.check_head(heads[2], {"CASH_AMT": 6.00, "CHANGE_AMT": 0.00, "INVTOTAL": 6.00})
        # the rest comes back on a new tender screen: cancelled, then parked again
        wait_for("the tender screen for the rest", lambda: any(
            w[1].startswith(TENDER) and w[0] != tender[0] for w in r.windows()), 30)
        self.click(TENDER, TENDER_CANCEL)
        r.gone(TENDER)
        self.click(SALES, BTN_SUSPEND)
        self.click("Print Preview", PREVIEW_CLOSE)
        r.gone("Print Preview")
        wait_for("SMITH parked again with the Lemonade only", lambda: self.parked() == (
            {PARKED: [("7", 1.0, 4.0)]}, {PARKED: ""}), 30)

        self.shopper_step()
        self.step = "5 a kitchen docket: a Toast sold and paid"
        self.clerk_on("2", typed=True)
        self.click(SALES, MENU_TOAST)
        tender = self.pay()
        r.click(tender, *TENDER_OK)
        self.heads(4)
        toast = re.compile(rb"Clk: Sam .*\r\n-{38}\r\n\x1b!\x101 Toast\r\n", re.S)
        try:   # the docket may still be arriving when its first lines are there
            wait_for("the kitchen docket at the kitchen printer", lambda: toast.search(r.kitchen.bytes()), 60)
        except StepFailed:
            raise StepFailed("the kitchen docket is not one Toast for Sam: %r" % r.kitchen.bytes())
        docket = r.kitchen.bytes()
        r.window(CLERK)
        r.settle()
        r.picture("walk-05-kitchen-docket")
        if b"Lemonade" in docket:
            raise StepFailed("the kitchen docket is not one Toast for Sam: %r" % docket)

        self.step = "6 Refund Item with the manager's code, then a Lemonade"
        self.clerk_on("2", typed=True)
        r.click(self.popup_menu(lambda: self.click(SALES, BTN_REFUND)), *REFUND_ITEM)
        self.clerk_on("1", typed=True)   # the manager's code: Sam may not refund
        self.sell_typed("7")
        r.settle()
        r.picture("walk-06-refund")
        tender = self.pay(REFUND_TENDER)
        r.click(tender, *TENDER_OK)
        heads = self.heads(5)
        got = [(l["CODE"].strip(), l["QTY"], round(l["LINETOT"], 2)) for l in self.lines_of(heads[4]["NUMBER"])]
        self.check("the Refund Item sale's line", got, REFUND_LINES)
        self.check_head(heads[4], REFUND_HEAD)

        self.journal_step()
        self.layby_step()
        self.debtor_payment_step()
        self.long_press_step()
        self.manage_layby_step()
        self.attendance_step()

        self.step = "6c Manager -> Reports -> End of Shift -> the cash-up count -> the shift Z"
        self.clerk_on("1", typed=True)   # the shift report and Exit need the manager's rights
        heads = len(rows(self.store, "POSHEAD"))
        printed = len(r.receipt.bytes())
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, *REPORTS_ITEM)
        r.settle()
        reports = self.popup_menu(lambda: None)
        r.picture("walk-06c-shift-menu")
        r.click(reports, *END_OF_SHIFT_ITEM)
        self.count_drawer(2)   # 2 x 20.00
        r.picture("walk-06c-shift-cashup")
        r.key("alt+p")
        r.gone(CASHUP)

        def shift_out():
            """The shift report at the printer; its preview (Screen or Both) closed after."""
            for w in r.windows():
                if w[1].startswith(PREVIEW):
                    r.settle()
                    r.picture("walk-06c-shift-report")
                    r.click(w, *PREVIEW_CLOSE)
            return b"** SHIFT REPORT **" in r.receipt.bytes()[printed:]
        wait_for("the shift report at the receipt printer", shift_out, 60)

        def missing():
            """The report is still arriving at the printer while its first lines are read."""
            got = r.receipt.bytes()[printed:].decode("cp437")
            return [w for w in SHIFT_REPORT if w not in got], got
        try:
            wait_for("the whole shift report", lambda: not missing()[0], 60)
        except StepFailed:
            lost, got = missing()
            raise StepFailed("the shift report has no %r:\n%s" % (lost[0], got))
        shz = self.heads(heads + 1)[-1]
        self.check("the shift report's journal record", (shz["TR_TYPE"].strip(), shz["CLERK"].strip()), ("SHZ", "1"))
        wait_for("the preview closed", lambda: shift_out() and not any(t.startswith(PREVIEW) for t in r.titles()), 60)

        self.step = "7 Manager -> Exit -> start menu -> Quit -> Yes"
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, menu[4] // 2, menu[5] - 30)   # "Exit", the last entry
        r.window(START)
        r.gone(SALES)

        self.step = "8 Reports with the manager's code -> DURING DAY X -> the X report on the screen"
        heads = len(rows(self.store, "POSHEAD"))
        self.click(START, START_REPORTS)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: None)
        r.settle()
        r.picture("walk-08-report-menu")
        # Reports:Cashup: the drawer opens and is counted first, 3 x 20.00 with no float;
        # the slip prints and the count is declared against the cash in the drawer (2/04).
        pulses = r.receipt.bytes().count(DRAWER_PULSE)
        r.click(menu, *X_REPORT_ITEM)
        self.count_drawer(3)
        wait_for("the drawer opened for the count", lambda: r.receipt.bytes().count(DRAWER_PULSE) > pulses, 60)
        r.picture("walk-08b-cashup")
        r.key("alt+p")
        wait_for("the count's slip at the receipt printer",
                 lambda: re.search(rb"Cash from Sales +\$60\.00", r.receipt.bytes()), 60)
        preview = r.window(PREVIEW, 60)
        t = self.totals()
        self.check("Cash Declared (2/36)", t.get("2|36", (0, 0, 0))[1], 60.00)
        self.check("Cash Variance (2/37)", round(t.get("2|37", (0, 0, 0))[1], 2), round(60.00 - t["2|04"][1], 2))
        x = self.heads(heads + 1)[-1]
        self.check("the report's journal record", (x["TR_TYPE"].strip(), x["CLERK"].strip()), ("X", "1"))
        r.settle()
        r.picture("walk-09-x-report")
        r.click(preview, *PREVIEW_CLOSE)
        r.gone(PREVIEW)

        self.step = "8c Reports -> Clerk Report -> Do all the Clerks -> Print -> Close"
        heads = len(rows(self.store, "POSHEAD"))
        printed = len(r.receipt.bytes())
        self.click(START, START_REPORTS)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: None)
        r.settle()
        r.click(menu, *CLERK_REPORT_ITEM)
        form = r.window(CLERK_REPORT)
        r.settle()
        r.picture("walk-08c-clerk-report")
        r.key("alt+a")   # Do all the Clerks
        r.key("alt+p")
        self.report_at_printer(printed, "the clerk report",
                               ("CLERK REPORT", "Sorted by Department", "Clerk - Sam", "2   Drinks", "Gross Sales"))
        r.gone(PREVIEW)
        r.click(form, 10, 10)
        r.key("alt+c")
        r.gone(CLERK_REPORT)
        self.check("POSHEAD rows after the clerk report", len(rows(self.store, "POSHEAD")), heads)
        self.shift_snapshot_step()
        self.best_worst_step()

        self.step = "9 Reports -> END OF DAY -> Screen -> 'Did the Report Print Correctly?' Yes -> no backup -> the day closed"
        heads = len(rows(self.store, "POSHEAD"))
        self.click(START, START_REPORTS)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: None)
        r.settle()
        r.click(menu, *Z_REPORT_ITEM)
        ask = r.window(OUTPUT_BOX)
        r.click(ask, *OUTPUT_SCREEN)
        self.count_drawer(0)   # nothing left in the drawer
        r.key("alt+p")
        r.gone(CASHUP)
        box = r.window(MESSAGE, 60)
        r.settle()
        r.picture("walk-10-z-confirm")
        r.click(box, *BOX_YES)
        # the backup after every Z (Reports:WeeklyBackups 0): the manager declines it here
        r.window(BACKUP_DIALOG, 60)
        r.settle()
        # Without a window manager the dialog takes the keyboard only once Qt has made it
        # active; an Escape that came before went elsewhere, so it is given again.
        for attempt in range(3):
            r.key("Escape")
            try:
                r.gone(BACKUP_DIALOG, 15)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        preview = r.window(PREVIEW, 60)
        z = self.heads(heads + 1)[-1]
        self.check("the Z's journal record", (z["TR_TYPE"].strip(), z["CLERK"].strip()), ("Z", "1"))
        self.check("the report number", [int(c["CONSEC1"]) for c in rows(self.store, "RPCONSEC")], [1])
        open_days = {k: v for k, v in self.totals().items() if k.startswith("1|") and (v[0] or v[1])}
        self.check("the departments' day totals after the Z", open_days, {})
        closed = sorted((t["CATEG"], t["NUMBR"].strip()) for t in rows(self.store, "Trssa100") if t["CATEG"] == "1")
        if not closed:
            raise StepFailed("the Z wrote no department history")
        r.settle()
        r.picture("walk-11-z-report")
        # the preview is up through the run; a press before the run has ended is not taken
        r.click(preview, *PREVIEW_CLOSE)
        try:
            r.gone(PREVIEW, 5)
        except StepFailed:
            r.click(preview, *PREVIEW_CLOSE)
            r.gone(PREVIEW)

        self.step = "9b start menu -> Order Printer Rolls -> the order list -> Escape"
        self.click(START, START_SUPPLIES)
        r.window(SUPPLIES)
        r.settle()
        r.picture("walk-09b-supplies")
        r.key("Escape")
        r.gone(SUPPLIES)
        self.check("the order list's rows", len(rows(self.store, "BUYLIST")), 4)
        self.plu_list_step()

        self.setup_pages_step()
        self.setup_step()
        self.store_options_clerks_step()
        self.hardware_device_step()
        self.menu_editor_step()
        self.debtors_step()
        self.clubs_step()

        self.step = "10 start menu -> Quit -> Yes"
        self.click(START, START_QUIT)
        box = r.window(MESSAGE)
        r.settle()
        r.picture("walk-07-quit")
        r.click(box, *BOX_YES)
        try:
            rc = r.client.wait(60)
        except Exception:
            raise StepFailed("the program did not end within 60 seconds of Yes (its exit runs the leak check)")
        self.check("the program's exit code", rc, 0)
        self.fine_dining()

    def fine_dining(self):
        """The same store as Fine Dining, the program started again: clerk 2 signs on, the
        table map opens, table 1 is chosen, an Orange Juice sold and paid with $50; the next
        table's clerk prompt is cancelled, which leaves the sales screen with no table, the
        clerk key signs the manager on, Manager -> Exit, Quit -> Yes."""
        r = self.rig
        self.step = "12 Fine Dining: start again -> clerk 2 -> the table map -> table 1"
        cashup_on(self.store, "Reg:Industry")   # 1, Fine Dining
        for n in range(2):   # two tables of area 0 at the store server
            self.peer("TABLE", "100", "NEW", str(n + 1), str(n), " ", " ", "", "0", "", str(40 + n * 180), "40", "112",
                      "60", "0")
        heads = len(rows(self.store, "POSHEAD"))
        r.stderr_path = os.path.join(r.work, "posclient-tables.err")
        r.start_client()
        r.window(START, 120)
        r.settle()
        self.click(START, START_SALES)
        self.clerk_on("2", typed=False)
        tables = r.window(TABLE_MAP)
        r.settle()
        r.picture("walk-12-table-map")
        self.check("table 1 at the store server", self.table_state("1"), " ")
        r.click(tables, *MAP_TABLE_ONE)
        r.gone(TABLE_MAP)
        wait_for("table 1 open on this terminal", lambda: self.table_state("1") == "B", 30)
        # A second terminal is refused the table while this one has it open.
        other = self.peer("TABLE", "100", "RESUME", "1", "0", "002")
        if not any(l.startswith("STAT" + SEP + "LOCKED") for l in other):
            raise StepFailed("terminal 002 was given table 1 while 001 had it open: %r" % other[:2])

        self.step = "12b an Orange Juice at table 1, Pay, $50, OK"
        r.settle()
        self.sell_typed("6")
        r.settle()
        r.picture("walk-12b-table-sale")
        tender = self.pay()
        r.click(tender, *TENDER_Q50)
        r.click(tender, *TENDER_OK)
        # Orange Juice 6.00: $50 tendered, change 44.00.
        head = self.heads(heads + 1)[-1]
        self.check_head(head, {"INVTOTAL": 6.00, "CASH_AMT": 50.00, "CHANGE_AMT": 44.00})
        got = [(l["CODE"].strip(), l["QTY"], round(l["PRICE"], 2), round(l["LINETOT"], 2), l["DEPT"])
               for l in self.lines_of(head["NUMBER"])]
        self.check("POSLINE rows of the table's sale", got, [("6", 1.0, 6.00, 6.00, 2)])
        wait_for("table 1 available again", lambda: self.table_state("1") == " ", 30)

        self.step = "12c the next table's clerk prompt -> Escape -> no table -> Clerk: 1 -> Manager -> Exit"
        r.window(CLERK)
        r.settle()
        for attempt in range(3):   # the prompt takes the key once Qt has made it active
            r.key("Escape")
            try:
                r.gone(CLERK, 15)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        r.settle()
        r.picture("walk-12c-no-table")
        if any(t.startswith(TABLE_MAP) for t in r.titles()):
            raise StepFailed("the table map came back after the clerk prompt was cancelled")
        self.click(SALES, BTN_CLERK)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, menu[4] // 2, menu[5] - 30)   # "Exit", the last entry
        r.window(START)
        r.gone(SALES)

        self.step = "12d start menu -> Quit -> Yes"
        self.click(START, START_QUIT)
        r.click(r.window(MESSAGE), *BOX_YES)
        try:
            rc = r.client.wait(60)
        except Exception:
            raise StepFailed("the program did not end within 60 seconds of Yes")
        self.check("the program's exit code", rc, 0)

    def exit_menu_editor(self, editor):
        """The menu button editor's "Exit", the last of its ten bottom buttons."""
        w = (editor[4] - 52) / 10.0
        self.rig.click(editor, int(4 + 9 * (w + 4) + w / 2), editor[5] - 22 - 28)

    def table_state(self, name):
        """A table's state as the store server keeps it (the sale's state, else the table's)."""
        f = (self.peer("TABLE", "100", "GET", name, "0") or [""])[0].split(SEP)
        a, b = (f[5] if len(f) > 5 else ""), (f[6] if len(f) > 6 else "")
        return a[:1] if a.strip() else (b[:1] if b.strip() else " ")

    def long_press_step(self):
        """The manager holds the main menu's "Bakery" button (its second page): "Edit Menu"
        asks, Yes opens the menu button editor on that menu, Exit closes it; the menus are
        as they were, and the clerk prompt is up again for the next step."""
        r = self.rig
        self.step = "6g a manager's long press on Bakery -> Edit Menu: Yes -> the menu editor -> Exit"
        def buttons():   # what each button shows and does (the editor's Exit writes the menu again)
            return [tuple(str(m[k]).strip() for k in ("MENU_NO", "ITEM_NO", "TITLE", "CAPTION", "PLU_NUM", "FG_COLOUR",
                                                       "BG_COLOUR")) for m in rows(self.store, "TOVNMENU")]
        menus = buttons()
        self.clerk_on("1", typed=True)
        self.click(SALES, MENU_NEXT_PAGE)
        r.settle()
        sales = r.window(SALES)
        r.alive()
        r.xdo("mousemove", sales[2] + MENU_BAKERY[0], sales[3] + MENU_BAKERY[1])
        r.xdo("mousedown", 1)
        time.sleep(1.0)   # the hand stays on the button: a long press is 800 ms
        r.xdo("mouseup", 1)
        box = r.window(MESSAGE)
        r.settle()
        r.picture("walk-06g-edit-menu")
        r.click(box, *BOX_YES)
        editor = r.window(MENU_EDITOR)
        r.settle()
        r.picture("walk-06g-menu-editor")
        self.exit_menu_editor(editor)
        r.gone(MENU_EDITOR)
        r.window(SALES)
        self.check("the menu buttons after looking at a menu", buttons(), menus)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def manage_layby_step(self):
        """Pay on an empty sale -> Manage Layby: the member picker (shown once before, at
        4b) comes up over the misc payments menu, not under it; Cancel closes both without
        a word, and nothing is written."""
        r = self.rig
        self.step = "6h misc payments -> Manage Layby -> the member picker on top -> Cancel"
        heads = len(rows(self.store, "POSHEAD"))
        self.clerk_on("1", typed=True)
        self.click(SALES, BTN_PAY)
        r.window(MISC_PAYMENTS)
        r.settle()
        self.click(MISC_PAYMENTS, MISC_MANAGE_LAYBY)
        picker = r.window(PICKER)
        r.settle()
        r.picture("walk-06h-layby-picker")
        top = r.windows()[-1][1]
        if not top.startswith(PICKER):
            raise StepFailed("the member picker is not on top: %r is" % top)
        r.click(picker, *PICKER_CANCEL)
        r.gone(PICKER)
        r.gone(MISC_PAYMENTS)
        r.settle()
        boxes = [t for t in r.titles() if t.startswith(MESSAGE) or t.startswith("Sorry") or t == "POS"]
        if boxes:
            raise StepFailed("a box came up after the picker was cancelled: %r" % boxes)
        self.check("POSHEAD rows after Manage Layby", len(rows(self.store, "POSHEAD")), heads)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def journal_step(self):
        """Manager -> Electronic Journal: the viewer opens on the last sale; sale 3 (step 4's
        Orange Juice) is found by its number and looked at; Close. The journal is only read,
        and the clerk prompt is up again for the next step."""
        r = self.rig
        self.step = "6b Manager -> Electronic Journal -> Go To Sale# 3 -> Close"
        heads = len(rows(self.store, "POSHEAD"))
        self.clerk_on("2", typed=True)
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, *JOURNAL_ITEM)
        journal = r.window(JOURNAL)
        r.settle()
        r.type("3")   # the sale number box has the focus
        r.key("Return")
        r.settle()
        if any(t.startswith("Sorry") for t in r.titles()):
            raise StepFailed("sale 3 was not found in the journal")
        r.picture("walk-06b-journal")
        r.click(journal, *JOURNAL_CLOSE)
        r.gone(JOURNAL)
        self.check("POSHEAD rows after looking at the journal", len(rows(self.store, "POSHEAD")), heads)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def setup_pages_step(self):
        """Setup / Options with the manager's code -> Payment -> Reports -> Close Setup: both
        pages open in the navigator, no box comes up, and looking changes no setting."""
        r = self.rig
        self.step = "9c Setup / Options -> Payment -> Reports -> Close Setup"

        def settings():
            return {(t["SECTION"] or "").strip(): (t["VALUE"] or "").strip() for t in rows(self.store, "Tovrin")}
        before = settings()
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()

        def entry(i):   # the navigator's i-th button (TfSetupForm::showEvent)
            bh = nav[5] // 12 - 10
            return 76, i * (bh + 4) + 8 + bh // 2
        for name, at in (("payment", 8), ("reports", 4)):
            # The page is up once the screen has changed and stopped changing; a click the
            # navigator dropped while it was busy is given again, as a manager would.
            shown = r.screen()
            for _ in range(3):
                r.click(nav, *entry(at))
                try:
                    wait_for("the %s page" % name, lambda: r.screen() != shown, 20)
                    break
                except StepFailed:
                    pass
            r.settle()
            r.picture("walk-09c-setup-" + name)
            boxes = [t for t in r.titles() if t.startswith(MESSAGE) or t.startswith("Sorry") or t == "POS"]
            if boxes:
                raise StepFailed("a box came up over the %s page: %r" % (name, boxes))
        r.click(nav, *entry(10))   # Close Setup
        r.gone(SETUP)
        r.window(START)
        after = settings()
        self.check("the store settings the pages showed", {k: after.get(k) for k in before}, before)

    def setup_step(self):
        """Setup / Options with the manager's code: the "h" key opens the hardware page (its
        printer list is asked of the store server), then the "Prnt Codes" entry, then
        "Close Setup" goes back to the start menu. Nothing is changed."""
        r = self.rig
        self.step = "9d Setup / Options -> h: Hardware -> Prnt Codes -> Close Setup"
        log = os.path.join(r.peer_dir, "requests.log")
        asked = open(log, "rb").read().count(b"PRINT\xa6STATUS\xa6GET")
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()
        r.key("h")
        wait_for("the hardware page to ask for the printer list",
                 lambda: open(log, "rb").read().count(b"PRINT\xa6STATUS\xa6GET") > asked, 30)
        r.settle()
        r.picture("walk-09d-hardware")
        nav = r.window(SETUP)

        def entry(i):   # the navigator's i-th button, as the navigator lays them out
            bh = nav[5] // 12 - 10
            return 76, i * (bh + 4) + 8 + bh // 2
        r.click(nav, *entry(3))   # "Prnt Codes"
        r.settle()
        r.picture("walk-09d-printer-codes")
        r.click(nav, *entry(10))   # "Close Setup"
        r.gone(SETUP)
        r.window(START)

    def clubs_step(self):
        """Setup / Options with the manager's code -> Customers -> Clubs: the clubs page opens
        docked and lists the demo club; Close Setup. Nothing is changed."""
        self.step = "9i Setup / Options -> Customers -> Clubs -> Close Setup"
        self.customers_page(1, "clubs", "walk-09i-clubs", "CLUB")

    def debtor_payment_step(self):
        """The manager's Pay on an empty sale -> Misc Payment Operations -> Receive Invoice
        Payment: the debtor chooser on ACME (the demo's debtor, nothing owing), 10.00 typed,
        the tender screen's $10 and OK, the allocation form's Process, Yes to the
        unallocated amount. The PAY record and the payment receipt are checked; the clerk
        prompt is up again after it."""
        r = self.rig
        self.step = "6f misc payment -> Receive Invoice Payment"
        heads = len(rows(self.store, "POSHEAD"))
        printed = len(r.receipt.bytes())
        self.clerk_on("1", typed=True)
        self.click(SALES, BTN_PAY)   # Pay on an empty sale: the misc payments
        r.window(MISC_PAYMENTS)
        r.settle()
        self.click(MISC_PAYMENTS, MISC_PAY_INVOICE)
        chooser = r.window(DEBTORS_PAGE)
        r.settle()
        r.picture("walk-06f-debtor-chooser")
        r.click(chooser, *DEBTORS_SELECT)
        r.window(MONEY_PROMPT)
        r.settle()
        r.key("ctrl+a")
        r.type("10.00")
        r.key("Return")
        r.gone(MONEY_PROMPT)
        tender = r.window(DEBTOR_TENDER)
        r.settle()
        r.click(tender, *TENDER_Q10)   # $10 cash, the amount due
        r.settle()
        r.click(tender, *TENDER_OK)
        form = r.window(DEBTOR_PAYMENT)
        r.settle()
        r.picture("walk-06f-debtor-payment")
        r.click(form, *DEBTOR_PAYMENT_PROCESS)
        box = r.window(MESSAGE)   # "Amount is not fully balanced. Proceed?": nothing owing to allocate to
        r.settle()
        r.click(box, *BOX_YES)
        pay = self.heads(heads + 1)[-1]
        self.check_head(pay, DEBTOR_PAYMENT_HEAD)
        self.check("the PAY record's debtor", (pay["DEBTOR_ACC"].strip(), pay["CUSTOMER"].strip()),
                   ("1001", "Acme Pty Ltd"))

        def whole():   # the receipt arrives in pieces: its cut ends it
            got = r.receipt.bytes()[printed:]
            at = got.find(b"Payment Received")
            return at >= 0 and b"\x1dV\x01" in got[at:]
        wait_for("the payment receipt at the receipt printer", whole, 60)
        got = r.receipt.bytes()[printed:].decode("cp437")
        for want in DEBTOR_PAYMENT_RECEIPT:
            if not re.search(want, got):
                raise StepFailed("the payment receipt has no %r:\n%s" % (want, got))
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def shopper_step(self):
        """The shopper key (F10) on an empty sale: the frequent shopper picker over the
        store's members opens on its Advanced page; Cancel leaves the sale without a
        shopper and writes nothing; the clerk prompt is up again for the next step."""
        r = self.rig
        self.step = "4b sales screen -> Frequent shopper -> the picker -> Cancel"
        picker = "Frequent Shoppers"
        heads = len(rows(self.store, "POSHEAD"))
        members = rows(self.store, "TRACKER")
        self.clerk_on("2", typed=True)
        r.key("F10")
        r.window(picker, 60)
        r.settle()
        r.picture("walk-04b-shopper-picker")
        r.key("Escape")
        r.gone(picker)
        self.check("POSHEAD rows after the shopper picker", len(rows(self.store, "POSHEAD")), heads)
        self.check("TRACKER after the shopper picker", rows(self.store, "TRACKER"), members)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def layby_step(self):
        """The layby key on an empty sale: the layby number prompt, a number no layby of the
        store has, the layby form's box that it is not there, OK. Nothing is written, and
        the clerk prompt is up again for the next step."""
        r = self.rig
        self.step = "6d Layby key on an empty sale -> the layby form -> Close"
        heads = len(rows(self.store, "POSHEAD"))
        self.clerk_on("2", typed=True)
        self.click(SALES, BTN_LAYBY)
        r.window(LAYBY_PROMPT)
        r.settle()
        r.type("999999")
        r.key("Return")
        r.gone(LAYBY_PROMPT)
        r.window(MESSAGE)   # "Layby #999999 not found", or "No Laybys" in a store without any
        r.settle()
        r.picture("walk-06d-layby")
        r.key("Return")
        r.gone(MESSAGE)
        self.check("POSHEAD rows after looking for a layby", len(rows(self.store, "POSHEAD")), heads)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def attendance_step(self):
        """The manager's Manager -> Time and Attendance: the form over the store's clerk log
        opens and closes; nothing is written, and the clerk prompt is up again after it."""
        r = self.rig
        self.step = "6e Manager -> Time and Attendance -> Close"
        heads = len(rows(self.store, "POSHEAD"))
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, *ATTENDANCE_ITEM)
        form = r.window(ATTENDANCE, 60)
        r.settle()
        r.picture("walk-06e-attendance")
        r.click(form, 10, 10)
        r.key("alt+c")
        r.gone(ATTENDANCE)
        self.check("POSHEAD rows after time and attendance", len(rows(self.store, "POSHEAD")), heads)
        r.key("F3")   # the clerk key: the prompt the next step signs on at

    def best_worst_step(self):
        """Reports with the manager's code: Best/Worst Selling Items (the menu's seventh
        entry), the day's best sellers by quantity printed on the receipt printer, Close."""
        r = self.rig
        self.step = "8e Reports -> Best/Worst Selling Items -> Print -> Close"
        best_worst_item = (86, 267)   # seventh entry of the report menu
        title = "Report Options"
        printed = len(r.receipt.bytes())
        self.click(START, START_REPORTS)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: None)
        r.settle()
        r.click(menu, *best_worst_item)
        form = r.window(title)
        r.settle()
        r.picture("walk-08e-best-worst")
        r.key("alt+p")
        self.report_at_printer(printed, "the best/worst report",
                               ("BEST SELLING PLU ITEMS - DATE TO DATE", "PLU Code         Description    Quantity"))
        r.gone(PREVIEW)
        r.click(form, 10, 10)
        r.key("alt+c")
        r.gone(title)

    def plu_list_step(self):
        """Reports with the manager's code -> PLU List -> Print -> Close: every item listed on
        the receipt printer; nothing is written to the store."""
        r = self.rig
        self.step = "8f start menu -> PLU List -> Print -> Close"
        plu_list_item = (86, 393)   # tenth entry of the report menu: "PLU List"
        heads = len(rows(self.store, "POSHEAD"))
        items = len(rows(self.store, "PLU__100"))
        printed = len(r.receipt.bytes())
        self.click(START, START_REPORTS)
        self.clerk_on("1", typed=True)
        menu = self.popup_menu(lambda: None)
        r.settle()
        r.click(menu, *plu_list_item)
        form = r.window("PLU Reports")
        r.settle()
        r.picture("walk-08f-plu-list")
        r.key("alt+p")
        want = "Number of printed PLU items: %d" % items
        wait_for("the item list at the receipt printer", lambda: want.encode() in r.receipt.bytes()[printed:], 60)
        got = r.receipt.bytes()[printed:].decode("cp437")
        for line in ("PLU List", "PLU items in alpha-numeric order", "Total number of PLU items: %d" % items):
            if line not in got:
                raise StepFailed("the item list has no %r:\n%s" % (line, got))
        r.click(form, 10, 10)
        r.key("alt+c")
        r.gone("PLU Reports")
        r.window(START)
        self.check("POSHEAD rows after the item list", len(rows(self.store, "POSHEAD")), heads)

    def hardware_device_step(self):
        """Setup / Options -> "h": the hardware page, its "Scanner" tab, then Ctrl+Tab from
        the read-only "Fixed settings" box on to the device tabs after it (the keys stop at
        "EFTPOS"); "Close Setup" saves nothing changed."""
        r = self.rig
        self.step = "9f Setup -> Hardware -> Scanner -> EFTPOS tab"
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()
        r.key("h")
        r.settle()
        r.click(nav, 748, 157)   # the "Scanner" tab
        r.settle()
        r.click(nav, 388, 305)   # "Fixed settings", read-only (below the two rows of tabs)
        r.key("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        r.settle()
        r.picture("walk-09f-hardware-eftpos")
        bh = nav[5] // 12 - 10
        r.click(nav, 76, 10 * (bh + 4) + 8 + bh // 2)   # "Close Setup"
        r.gone(SETUP)
        r.window(START)

    def shift_snapshot_step(self):
        """Sales Screen with the manager's code -> Manager -> Reports -> Shift Snapshot (the
        manager check asks again) -> Close, then -> Clerk Tender -> Close, then Manager -> Exit
        back to the start menu. Looking writes nothing."""
        r = self.rig
        self.step = "8d Reports -> Shift Snapshot -> Clerk Tender -> Close"
        heads = len(rows(self.store, "POSHEAD"))
        self.click(START, START_SALES)
        self.clerk_on("1", typed=True)
        r.window(SALES)
        for title, at, name in (("Shift Snapshot", SHIFT_SNAPSHOT_ITEM, "walk-08d-shift-snapshot"),
                                ("Clerk Tender", CLERK_TENDER_ITEM, "walk-08d-clerk-tender")):
            menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
            r.click(menu, *REPORTS_ITEM)
            r.settle()
            reports = self.popup_menu(lambda: None)
            r.click(reports, *at)
            r.window(MANAGER_PROMPT)
            r.type("1")
            r.key("Return")
            r.gone(MANAGER_PROMPT)
            form = r.window(title, 60)
            r.settle()
            r.picture(name)
            r.click(form, 10, 10)
            r.key("alt+c")
            r.gone(title)
        self.check("POSHEAD rows after the snapshot", len(rows(self.store, "POSHEAD")), heads)
        menu = self.popup_menu(lambda: self.click(SALES, BTN_MANAGER))
        r.click(menu, menu[4] // 2, menu[5] - 30)   # "Exit", the last entry
        r.window(START)
        r.gone(SALES)

    def store_options_clerks_step(self):
        """Setup / Options again: the "General" entry opens the store options, the "Clerks"
        entry saves them untouched and opens clerk setup, its "Groups" tab shows the rights,
        and "Close Setup" goes back to the start menu. The clerks are still there, their
        codes as they were, and the groups' rights too."""
        r = self.rig
        self.step = "9e Setup / Options -> General -> Clerks (setup) -> Close Setup"
        before = [(str(t["NUMBR"]), str(t["P9"]).strip()) for t in rows(self.store, "TRSUM100")
                  if str(t["CATEG"]).strip() == "5"]
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()

        def entry(i):   # the navigator's i-th button, as the navigator lays them out
            bh = nav[5] // 12 - 10
            return 76, i * (bh + 4) + 8 + bh // 2
        self.click_until_changed(nav, entry(9), "the General page")
        r.picture("walk-09e-store-options")
        self.click_until_changed(nav, entry(6), "the Clerks page")
        r.picture("walk-09e-clerk-setup")
        groups = [(str(g["NUMBER"]), g["OPTIONS"], g["REPORTS"], g["DISCOUNTS"]) for g in rows(self.store, "CLERKGRP")]
        # The "Groups" tab of the page, which stands centred beside the entries in its frame.
        left, top = 152 + (nav[4] - 152 - 682) // 2, (nav[5] - 580) // 2
        self.click_until_changed(nav, (left + 127, top + 33), "the Groups tab")
        r.picture("walk-09e-clerk-groups")
        r.click(nav, *entry(10))   # "Close Setup"
        r.gone(SETUP)
        r.window(START)
        after = [(str(t["NUMBR"]), str(t["P9"]).strip()) for t in rows(self.store, "TRSUM100")
                 if str(t["CATEG"]).strip() == "5"]
        if after != before:
            raise StepFailed("clerk setup changed the clerks: %r -> %r" % (before, after))
        shown = [(str(g["NUMBER"]), g["OPTIONS"], g["REPORTS"], g["DISCOUNTS"]) for g in rows(self.store, "CLERKGRP")]
        if shown != groups:
            raise StepFailed("showing the groups changed their rights: %r -> %r" % (groups, shown))

    def menu_editor_step(self):
        """Setup / Options -> Items -> Setup Menus opens the menu button editor on the
        terminal's main menu; its picture is taken and "Exit" saves and closes it, then
        "Close Setup" goes back to the start menu."""
        r = self.rig
        self.step = "9g Setup / Options -> Menus (button editor) -> Exit"
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()
        bh = nav[5] // 12 - 10

        def entry(i):
            return i * (bh + 4) + 8 + bh // 2
        # A click on "Setup Menus" that left no editor is given again, as a clerk would.
        self.click_until_changed(nav, (76, entry(0)), "the Items column")
        editor = None
        for _ in range(3):
            r.click(nav, 153 + 100, entry(3))   # "Setup Menus"
            try:
                editor = r.window(MENU_EDITOR, 20)
                break
            except StepFailed:
                pass
        if editor is None:
            raise StepFailed("Setup Menus opened no window titled \"%s\"" % MENU_EDITOR)
        r.settle()
        r.picture("walk-09g-menu-editor")
        self.exit_menu_editor(editor)
        r.gone(MENU_EDITOR)
        nav = r.window(SETUP)
        r.click(nav, 76, entry(10))   # "Close Setup"
        r.gone(SETUP)
        r.window(START)

    def debtors_step(self):
        """Setup / Options with the manager's code -> Customers -> Debtors: the debtors page
        opens docked and lists the demo debtor; its Edit, Search, Settings and Transactions
        tabs are looked at; Close Setup. Nothing is changed."""
        self.step = "9h Setup / Options -> Customers -> Debtors -> browse, tabs -> Close Setup"
        # The page's tabs, docked at the navigator's panel: each is looked at, nothing typed.
        tabs = (("edit", 110), ("search", 174), ("settings", 254), ("transactions", 423))
        self.customers_page(2, "debtors", "walk-09h-debtors", "DEBTORS", tabs)

    def customers_page(self, row, what, picture, table, tabs=()):
        """Opens the row-th entry of the navigator's Customers column, shows its page (and its
        tabs, named with their x on the page) with no box over it, and closes Setup; the
        page's table is unchanged."""
        r = self.rig
        before = rows(self.store, table)
        self.click(START, START_SETUP)
        self.clerk_on("1", typed=True)
        nav = r.window(SETUP)
        r.settle()
        bh = nav[5] // 12 - 10

        def entry(i):   # the navigator's i-th button
            return 76, i * (bh + 4) + 8 + bh // 2
        shown = r.screen()
        r.click(nav, *entry(1))   # "Customers": its column of sub-entries
        wait_for("the Customers column", lambda: r.screen() != shown, 20)
        r.settle()
        shown = r.screen()
        for _ in range(3):
            r.click(nav, 153 + 100, row * (bh + 4) + 8 + bh // 2)
            try:
                wait_for("the %s page" % what, lambda: r.screen() != shown, 20)
                break
            except StepFailed:
                pass
        r.settle()
        r.picture(picture)
        for name, x in tabs:
            shown = r.screen()
            r.click(nav, 363 + x, 170)
            wait_for("the %s page's %s tab" % (what, name), lambda: r.screen() != shown, 20)
            r.settle()
            r.picture("%s-%s" % (picture, name))
        boxes = [t for t in r.titles() if t.startswith(MESSAGE) or t.startswith("Sorry") or t == "POS"]
        if boxes:
            raise StepFailed("a box came up over the %s page: %r" % (what, boxes))
        r.click(nav, *entry(10))   # Close Setup
        r.gone(SETUP)
        r.window(START)
        self.check("%s after browsing" % table, rows(self.store, table), before)

    def totals(self):
        out = {}
        for t in rows(self.store, "TRSUM100"):
            out["%s|%s" % (str(t["CATEG"]).strip(), t["NUMBR"].strip())] = (
                float(t["QYES"] or 0), float(t["DYES"] or 0), float(t["GSTYES"] or 0))
        return out


def cashup_on(store, section="Reports:Cashup"):
    """Reports:Cashup on in the store's settings: the X and the Z count the drawer first
    (or another store setting of Section on)."""
    import dbf
    name = next(f for f in os.listdir(store) if f.upper() == "TOVRIN.DBF")
    t = dbf.Table(os.path.join(store, name))
    t.open(dbf.READ_WRITE)
    found = [r for r in t if r.section.strip().upper() == section.upper()]
    if found:
        with found[0] as r:
            r.value = "1"
    else:
        t.append({"section": section, "value": "1"})
    t.close()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--build", required=True)
    a.add_argument("--gallery")
    a.add_argument("--own-display", action="store_true")
    a.add_argument("--keep", action="store_true", help="keep the walk's folder")
    o = a.parse_args()
    gallery = o.gallery or os.path.join(os.path.abspath(o.build), "gallery")
    work = tempfile.mkdtemp(prefix="poswalk-")
    rig = Rig(o.build, work, gallery, own_display=o.own_display)
    walk = Walk(rig)
    # A time-out of the test runner ends the walk the way a failure does: everything stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    ok = False
    try:
        rig.start_servers()
        cashup_on(os.path.join(rig.demo, "store"))
        cashup_on(os.path.join(rig.demo, "store"), "Layby:ShowPanel")   # the layby key of 6d
        rig.start_display()
        rig.start_client()
        walk.run()
        ok = True
    except (StepFailed, AssertionError) as e:
        print("walk: FAILED at step %s: %s" % (walk.step, e), file=sys.stderr)
    except Exception as e:
        print("walk: FAILED at step %s: %r" % (walk.step, e), file=sys.stderr)
        raise
    finally:
        if not ok:
            print("walk: last picture %s (in %s)" % (rig.last_picture, gallery), file=sys.stderr)
            try:
                print("walk: windows: %s" % [w[1] for w in rig.windows()], file=sys.stderr)
                print("walk: the screen at the failure: " + rig.picture("walk-failed", work), file=sys.stderr)
            except Exception:
                pass
            print("walk: " + rig.failure_report(), file=sys.stderr)
        code = rig.finish("walk", ok, o.keep, started)
    return code


if __name__ == "__main__":
    sys.exit(main())
