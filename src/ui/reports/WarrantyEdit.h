#pragma once
// TfWarrantyEdit ("Warranty Editor"): the warranty register SERIALS, as the sale engine
// writes it, browsed by one of its four indexes, corrected, added to and searched.
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TfWarrantyEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfWarrantyEdit(QWidget* parent = nullptr);

    // Captions from K7SETUP, the Search tab, SERIALS open for the time the form shows.
    int ShowModal();

    void CM_FindClick();
    void CM_ClearClick();
    // The browse grid's title click: SERDATE, SERDESC, SERINNUM or SERPROD.
    void DBGrid2TitleClick(int Column);
    // A click on an Edit field: its prompt (the date prompt for SER_DATE), and the answer
    // stored (the row into edit mode).
    void EditFieldClick(const std::string& Field);
    // A click on a Search criterion: the sale date through the date prompt; on a touch
    // screen the amount through the money prompt and the others through the text prompt.
    void CriterionClick(const std::string& Field);
    // The navigator.
    void Navigate(const std::string& Action);
    // Shows the row the table stands on.
    void ShowRow();

    QTabWidget* Pages;          // "Browse", "Edit", "Search"
    QTableWidget* DBGrid2;
    std::map<std::string, QLineEdit*> Edits;      // the Edit tab by SERIALS column
    std::map<std::string, QLineEdit*> Criteria;   // the Search tab by SERIALS column
    std::map<std::string, QLabel*> Captions;      // "USERDEF1", "USERDEF2" on Edit and Search
    std::map<std::string, QPushButton*> Nav;      // "Insert", "Top" ... "Cancel"
    QPushButton *CM_Find, *CM_Clear, *CM_Done;

private:
    void FillGrid();
    std::vector<uint32_t> FRows;
    std::string FWarranty1 = "Warranty 1", FWarranty2 = "Warranty 2";
    bool FShowing = false;
};
