/*
 * Builds a dialog from a table-like definition and moves rows of text between its one or two grids
 * and an XML file. Each showing blanks the grids, then reads the file over them; OK collects the
 * grid rows, validates them, writes them out and closes the window only when every step succeeds.
 * Page, grid, schema section, copy flag and hint list share one index, so the order of pages in
 * the definition ties them all together. Two pieces of state link the phases: a failed load makes
 * OK ask before overwriting, and validation records the hidden sections that saving then uses.
 */
#include "shell/AccessListForm.h"

#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

// Left edges in the panel: buttons are 110 wide and 118 apart, which leaves a gap of 8 (16 + 110 +
// 8 = 134). The three tables here and the button arrays in the constructor and Set_Lang run in the
// same order and must be changed together.
constexpr int kButtonLefts[6] = {16, 134, 252, 370, 488, 606};
constexpr const char* kButtonNames[6] = {"Btn_OK", "Btn_Cancel", "Btn_DelRow", "Btn_InsRow", "Btn_CopyRow",
                                         "Btn_PasteRow"};
// These captions stand until Set_Lang replaces them, and stay for good when the definition gives
// no caption numbers.
constexpr const char* kButtonCaptions[6] = {"OK", "Cancel", "Delete Row", "Insert Row", "Copy Row", "Paste Row"};
const QColor kPanelColor(248, 245, 237);  // 15595512

QString text(int n) { return Text_Table.value(n); }

void paintPanel(QWidget* w) {
    // A plain child widget does not paint its own palette background unless this is on; without it
    // the panel colour would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kPanelColor);
    w->setPalette(p);
}

void buildColumns(TExColumnGrid& grid, const AccessListPage& page, int tableRows) {
    // Both counts are set here: a new grid's own size says nothing about this list.
    grid.SetColCount(int(page.columns.size()));
    // tableRows counts data rows only, and row 0 holds the headers: a capacity of 50 gives 51
    // rows, with the data in rows 1 to 50.
    grid.SetRowCount(tableRows + 1);
    for (int c = 0; c < int(page.columns.size()); ++c) {
        const AccessListColumn& def = page.columns[size_t(c)];
        TGridColumnItem& item = grid.Columns().Items(c);
        item.SetEditor(def.editor);
        // A check box cell is still text: the grid, the validation and the file all handle it as
        // "Y" or "N".
        if (def.editor == edDataCheckBox) {
            item.SetAlignment(taCenter);
            item.CheckTrue = QStringLiteral("Y");
            item.CheckFalse = QStringLiteral("N");
        }
        item.SetWidth(def.width);
        item.SetColor(def.color);
    }
}

}  // namespace

// The definition is kept by reference, not copied, so it must outlive the window.
TAccessListForm::TAccessListForm(const AccessListDef& def, QWidget* parent) : plat::TForm(parent), def_(def) {
    setObjectName(QString::fromLatin1(def.objectName));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    if (def.fontFace) {
        QFont f(QString::fromLatin1(def.fontFace));
        f.setPixelSize(11);
        setFont(f);
    }
    const int width = def.clientWidth;
    SetClientSize(width, kClientHeight);
    // The window may grow (it has a maximize box): the panels keep to the top and bottom and the
    // grids take the rest, see resizeEvent.
    setMinimumSize(width, kClientHeight);
    // Width and height get no upper limit, so that the maximize box has room to work; the minimum
    // set above still holds.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    paintPanel(this);

    // FormCreate: the title panel with the software code.
    SetTitleHeight(kTitleHeight);
    P_Title = TitleStrip();
    paintPanel(P_Title);
    L_SW_Code()->setText(g_SWCode);

    // The grids between the two panels: a page control for two lists, else the grid itself.
    const QRect body(0, kTitleHeight, width, kClientHeight - kTitleHeight - kButtonPanelHeight);
    // One page puts the grid straight on the window and leaves PageControl1 null, which the other
    // methods take as the sign of a one-grid list.
    const bool paged = def.pages.size() > 1;
    if (paged) {
        PageControl1 = new QTabWidget(this);
        PageControl1->setObjectName(QStringLiteral("PageControl1"));
        PageControl1->setGeometry(body);
        body_ = PageControl1;
    }
    // The limit of two matches Do_Copy and Hints, which have two slots each.
    for (size_t i = 0; i < def.pages.size() && i < 2; ++i) {
        const AccessListPage& pd = def.pages[i];
        PageState ps{nullptr, nullptr};
        if (paged) {
            // Created without a parent because addTab below hands the page to the tab widget,
            // which then owns it.
            ps.page = new QWidget;
            ps.page->setObjectName(QString::fromLatin1(pd.pageName));
            auto* l = new QVBoxLayout(ps.page);
            l->setContentsMargins(0, 0, 0, 0);
            ps.grid = new TExColumnGrid(ps.page);
            l->addWidget(ps.grid);
            // The tab starts without a label; Set_Lang writes it if the page has a text number for
            // it.
            PageControl1->addTab(ps.page, QString());
        } else {
            ps.grid = new TExColumnGrid(this);
            ps.grid->setGeometry(body);
            body_ = ps.grid;
        }
        ps.grid->setObjectName(QString::fromLatin1(pd.gridName));
        Set_Table_Grid_Form(*ps.grid);
        // Page i shows section i of the schema. This is only the starting size, as Prepare_Show
        // may set another row count before a showing.
        const int capacity = i < def.schema->sections.size() ? def.schema->sections[i].capacity : 0;
        buildColumns(*ps.grid, pd, capacity);
        ps.grid->Loaded();
        // The handlers go through lambdas that call virtual methods, so an override in a member is
        // reached even though the connection is made here in the base.
        ps.grid->OnClickCell = [this](QObject* s, int r, int c) { ClickCell(s, r, c); };
        ps.grid->OnDblClickCell = [this](QObject* s, int r, int c) { DblClickCell(s, r, c); };
        ps.grid->OnKeyPress = [this](QObject* s, QChar& k) { KeyPress(s, k); };
        ps.grid->OnGridHint = [this](QObject* s, int r, int c, QString& h) { GridHint(s, r, c, h); };
        pages_.push_back(ps);
    }
    if (PageControl1) PageControl1->setCurrentIndex(0);

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    P_Button->setGeometry(0, kClientHeight - kButtonPanelHeight, width, kButtonPanelHeight);
    paintPanel(P_Button);
    // Addresses of the member pointers, so that the loop can fill the members themselves; those
    // past buttonCount keep their null.
    TFadeButton** buttons[6] = {&Btn_OK, &Btn_Cancel, &Btn_DelRow, &Btn_InsRow, &Btn_CopyRow, &Btn_PasteRow};
    // The button tables are cut from the end: 2 is OK and Cancel, 4 adds Delete and Insert, 6 adds
    // Copy and Paste. Copy and Paste therefore cannot appear without the row buttons.
    const int buttonCount = !def.rowButtons ? 2 : def.copyButtons ? 6 : 4;
    for (int i = 0; i < buttonCount; ++i) {
        auto* b = NewHouseButton(QString::fromLatin1(kButtonCaptions[i]), P_Button);
        b->setObjectName(QString::fromLatin1(kButtonNames[i]));
        b->setGeometry(kButtonLefts[i], 6, 110, 28);
        *buttons[i] = b;
    }
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OK_Click(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does
    if (def.rowButtons) {
        plat::onSignal(Btn_DelRow, &TFadeButton::clicked, this, [this]() { Btn_DelRow_Click(); });
        plat::onSignal(Btn_InsRow, &TFadeButton::clicked, this, [this]() { Btn_InsRowClick(); });
    }
    // The same condition that gives six buttons above; in the other cases these two pointers are
    // null and must not be connected.
    if (def.rowButtons && def.copyButtons) {
        plat::onSignal(Btn_CopyRow, &TFadeButton::clicked, this, [this]() { Btn_CopyRowClick(); });
        plat::onSignal(Btn_PasteRow, &TFadeButton::clicked, this, [this]() { Btn_PasteRowClick(); });
    }
    // The member calls Set_Lang once its own fields exist.
}

void TAccessListForm::resizeEvent(QResizeEvent* event) {
    plat::TForm::resizeEvent(event);
    if (!P_Title || !P_Button) return;  // still being built
    const int w = width(), h = height();
    P_Title->setGeometry(0, 0, w, kTitleHeight);
    // The body takes what the two panels leave. For a two-page list only the tab widget is placed
    // here, and the layout in each page stretches its grid.
    if (body_) body_->setGeometry(0, kTitleHeight, w, h - kTitleHeight - kButtonPanelHeight);
    P_Button->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
}

void TAccessListForm::Set_Lang() {
    setWindowTitle(text(def_.caption));
    L_SW_Desc()->setText(text(def_.description));
    TFadeButton* buttons[6] = {Btn_OK, Btn_Cancel, Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow};
    for (int i = 0; i < 6; ++i) {
        // Lists with fewer buttons have null entries here.
        if (!buttons[i]) continue;
        // The text number follows the button's slot, not the count of buttons present: with a
        // first number of 100, Delete Row takes 102 and Paste Row 105.
        if (def_.firstButtonCaption >= 0) buttons[i]->SetCaption(text(def_.firstButtonCaption + i));
        if (def_.firstButtonHint >= 0) buttons[i]->SetHint(text(def_.firstButtonHint + i));
    }
    for (size_t p = 0; p < pages_.size(); ++p) {
        const AccessListPage& pd = def_.pages[p];
        if (PageControl1 && pd.tabText >= 0) PageControl1->setTabText(int(p), text(pd.tabText));
        // Set_Lang may run again for another language; without the clearing the new hints would be
        // added behind the old ones.
        Hints[p].clear();
        for (int c = 0; c < int(pd.columns.size()); ++c) {
            pages_[p].grid->Columns().Items(c).SetHeader(text(pd.columns[size_t(c)].header));
            // Column 0 has no entry, so column c is stored at c - 1. A column without a hint still
            // adds an empty string, otherwise the hints of the columns after it would shift;
            // GridHint counts on this.
            if (c > 0) Hints[p] << (pd.columns[size_t(c)].hint >= 0 ? text(pd.columns[size_t(c)].hint) : QString());
        }
        // A header longer than its column takes more lines rather than a wider column.
        Fit_Header_Row(*pages_[p].grid);
    }
}

int TAccessListForm::pageOf(const QObject* grid) const {
    // A grid's open cell editor reports its keys as their sender: it counts as its grid.
    const auto* w = qobject_cast<const QWidget*>(grid);
    // Matches the grid itself or any widget inside it; a sender that belongs to no page gives -1,
    // which the event handlers ignore.
    for (size_t p = 0; p < pages_.size(); ++p)
        if (pages_[p].grid == grid || (w && pages_[p].grid && pages_[p].grid->isAncestorOf(w))) return int(p);
    return -1;
}

TExColumnGrid& TAccessListForm::ActiveGrid() const {
    // A tab widget reports -1 when it has no current page; that is taken as page 0.
    const int p = PageControl1 ? std::max(PageControl1->currentIndex(), 0) : 0;
    return *pages_.at(size_t(p)).grid;
}

void TAccessListForm::Set_Page_Shown(int page, bool shown) {
    if (!PageControl1) return;
    PageControl1->setTabEnabled(page, shown);
    PageControl1->setTabVisible(page, shown);
    // If the hidden page is still the current one, the window falls back to the first page, so the
    // row buttons do not work on a grid out of sight.
    if (!shown && PageControl1->currentIndex() == page) PageControl1->setCurrentIndex(0);
}

bool TAccessListForm::Page_Reachable(int page) const {
    if (!PageControl1) return page == 0;
    return PageControl1->isTabVisible(page) || PageControl1->currentIndex() == page;
}

// Showing --------------------------------------------------------------------------------------------

void TAccessListForm::FormShow() {
    End_Cell_Edits(*this);
    Prepare_Show();
    // Runs whether or not there is a file: it removes the rows of the last showing, and it is all
    // the user sees when the file does not exist yet.
    resetGrids();
    if (PageControl1) PageControl1->setCurrentIndex(0);
    // Cleared before the load so that a failure at an earlier showing does not make OK ask again.
    // A file that does not exist is no failure: the flag stays false and OK saves without the
    // question.
    loadFailed_ = false;
    if (def_.filePath && plat::fileExists(*def_.filePath)) loadFile();
    if (loadFailed_) return;  // as after any failed load, the copy flags keep their values
    Do_Copy[0] = Do_Copy[1] = false;
    ActiveGrid().setFocus();
}

void TAccessListForm::resetGrids() {
    for (size_t p = 0; p < pages_.size(); ++p) {
        TExColumnGrid& g = *pages_[p].grid;
        // Taken from ListSchema() rather than the definition, so a member that switches its layout
        // gets the matching default values.
        const accesslist::Row reset = accesslist::resetRow(ListSchema().sections[p]);
        // Starts at 1 to leave the header texts in row 0 alone. Column 0 gets the row number,
        // which is display only and is not read back by gridRows.
        for (int r = 1; r < g.RowCount(); ++r) {
            g.SetCells(0, r, QString::number(r));
            for (int c = 1; c < g.TotalColCount(); ++c) g.SetCells(c, r, reset.value(c));
        }
        g.SetRow(1);
        g.SetCol(1);
    }
}

void TAccessListForm::loadFile() {
    const QString fileName = QString::fromLatin1(ListSchema().fileName);
    QString readError;
    // An empty result means the read failed. The grids then keep their reset rows, and the flag
    // makes OK ask before those replace the file.
    const std::optional<QByteArray> bytes = plat::readFile(*def_.filePath, &readError);
    if (!bytes) {
        loadFailed_ = true;
        plat::dialogs().error(QStringLiteral("Error in \"%1\": %2").arg(fileName, readError));
        return;
    }
    // The grids may have been sized for this showing: they hold what is read.
    std::vector<int> capacities;
    // The header row is taken off again: a grid of 51 rows can take 50 from the file.
    for (const PageState& ps : pages_) capacities.push_back(ps.grid->RowCount() - 1);
    accesslist::ReadResult read = accesslist::readList(ListSchema(), *bytes, capacities);
    Loaded_Rows(read.sections);
    // The grids are filled before the error is looked at, so whatever was read ahead of an error
    // is still shown.
    for (size_t p = 0; p < pages_.size() && p < read.sections.size(); ++p) {
        TExColumnGrid& g = *pages_[p].grid;
        const accesslist::Rows& rows = read.sections[p];
        // File row i goes to grid row i + 1. Grid rows past the last one read keep the values from
        // resetGrids.
        for (int i = 0; i < int(rows.size()) && i + 1 < g.RowCount(); ++i)
            for (int c = 1; c < g.TotalColCount(); ++c) g.SetCells(c, i + 1, rows[size_t(i)].value(c));
    }
    if (!read.error.isEmpty()) {
        loadFailed_ = true;
        plat::dialogs().error(read.error);
        return;
    }
    // With 50 table rows and a surplus of 3, the message says that the file holds 53, the table
    // only 50, and that the last 3 will be dropped. This does not set loadFailed_, so the warning
    // is the user's only notice before OK saves.
    for (size_t s = 0; s < read.surplus.size(); ++s) {
        const int surplus = read.surplus[s];
        if (surplus <= 0) continue;
        const accesslist::Section& section = ListSchema().sections[s];
        const QString where = section.element ? QStringLiteral("the section \"%1\"").arg(QString::fromLatin1(section.element))
                                              : QStringLiteral("the list");
        plat::dialogs().warning(QStringLiteral("\"%1\": %2 holds %3 rows, the table only %4: the last %5 rows are not "
                                               "shown and will be dropped when the list is saved.")
                                    .arg(fileName, where)
                                    .arg(capacities[s] + surplus)
                                    .arg(capacities[s])
                                    .arg(surplus));
    }
}

// Validation and saving ------------------------------------------------------------------------------

std::vector<accesslist::Rows> TAccessListForm::gridRows() const {
    std::vector<accesslist::Rows> all;
    for (const PageState& ps : pages_) {
        accesslist::Rows rows;
        rows.reserve(size_t(ps.grid->RowCount()));
        for (int r = 1; r < ps.grid->RowCount(); ++r) {
            accesslist::Row row;
            row.reserve(ps.grid->TotalColCount());
            // Column 0 is stored empty as a placeholder, so that an index in the row equals the
            // grid column. Blank table rows are collected too, which keeps entry i equal to grid
            // row i + 1.
            row.append(QString());
            for (int c = 1; c < ps.grid->TotalColCount(); ++c) row.append(ps.grid->Cells(c, r));
            rows.push_back(std::move(row));
        }
        all.push_back(std::move(rows));
    }
    return all;
}

bool TAccessListForm::Controllo_dati() {
    const std::vector<accesslist::SectionRules> rules = Rules();
    // Noted before the check, from the same rules it uses. saveFile reads this list, so a
    // validation has to come before each save.
    hiddenSections_.clear();
    for (const accesslist::SectionRules& r : rules) hiddenSections_.push_back(r.hidden);
    // The rows are checked in the form the grid shows; Saving_Rows converts them only later, in
    // saveFile.
    const accesslist::Problem problem = accesslist::validate(ListSchema(), gridRows(), rules);
    if (problem.kind == accesslist::Problem::None) return true;
    const TExColumnGrid& g = *pages_.at(size_t(problem.section)).grid;
    QStringList headers;
    // The message gets the header texts from row 0, so it can name a column in the language on
    // screen.
    for (int c = 0; c < g.TotalColCount(); ++c) headers << g.Cells(c, 0);
    // The page's own prefix wins; -1 falls back to the one of the window.
    const int pagePrefix = def_.pages.at(size_t(problem.section)).errorPrefix;
    plat::dialogs().error(
        accesslist::problemMessage(ListSchema(), problem, pagePrefix >= 0 ? pagePrefix : def_.errorPrefix, headers));
    return false;
}

bool TAccessListForm::saveFile() {
    // XML1 is a member and outlives the call, so what an earlier OK left in it has to go before
    // the list is written again.
    XML1.clear();
    // Saving_Rows works on this copy. The grids keep the form the user sees, which matters when
    // the save fails and the window stays open.
    std::vector<accesslist::Rows> rows = gridRows();
    Saving_Rows(rows);
    // A page the user cannot see goes back to the file as it was read, rows below a gap too.
    accesslist::writeList(ListSchema(), rows, XML1, hiddenSections_);
    QString error;
    if (!XML1.save(*def_.filePath, &error)) {
        plat::dialogs().error(QStringLiteral("\"%1\" could not be saved: %2")
                                  .arg(QString::fromLatin1(ListSchema().fileName), error));
        return false;
    }
    return true;
}

void TAccessListForm::Btn_OK_Click() {
    // Invalid rows end the attempt first, so the overwrite question comes only for a list that
    // could really be saved.
    if (!Controllo_dati()) return;
    if (loadFailed_ &&
        plat::dialogs().questionYesNo(
            QStringLiteral("\"%1\" could not be read completely when this window opened, so the list does not show "
                           "all of it. Saving replaces the file with the list shown here. Overwrite it?")
                .arg(QString::fromLatin1(ListSchema().fileName))) != plat::Answer::Yes)
        return;
    // After a failed save the window stays open with its rows, and loadFailed_ keeps its value, so
    // a second OK asks again if the first one had to.
    if (!saveFile()) return;
    loadFailed_ = false;
    SetModalResult(plat::mrOk);
}

// Row buttons ----------------------------------------------------------------------------------------

void TAccessListForm::Delete_Row(int Row, TExColumnGrid& Grid) { Delete_Row_Grid(Row, Grid); }

void TAccessListForm::Btn_DelRow_Click() {
    TExColumnGrid& g = ActiveGrid();
    const int row = g.Row();
    // Row 0 is the header and cannot be deleted.
    if (row < 1) return;
    // The row number is put straight after the text, which must therefore end where a number fits.
    // The deletion goes through the virtual Delete_Row, so a member's own version is used.
    if (plat::dialogs().questionYesNo(text(def_.deleteQuestion) + QString::number(row)) == plat::Answer::Yes)
        Delete_Row(row, g);
}

void TAccessListForm::Btn_InsRowClick() {
    TExColumnGrid& g = ActiveGrid();
    Insert_Row_Grid(g.Row(), g, def_.insertWithEnable);
}

void TAccessListForm::Btn_CopyRowClick() {
    TExColumnGrid& g = ActiveGrid();
    // The source is the current row of the visible grid; the flags below are set after the copy
    // and leave exactly one grid able to paste.
    Copy_Row_Grid(g, g.Row());
    // A row copied in one grid cannot be pasted into the other.
    const int p = pageOf(&g);
    for (int i = 0; i < 2; ++i) Do_Copy[i] = i == p;
}

void TAccessListForm::Btn_PasteRowClick() {
    TExColumnGrid& g = ActiveGrid();
    const int p = pageOf(&g);
    // The helper is called even when nothing can be pasted; the flag tells it whether this grid
    // made the last copy.
    Paste_Row_Grid(g, g.Row(), p >= 0 && Do_Copy[p]);
}

// Grid events ----------------------------------------------------------------------------------------

void TAccessListForm::ClickCell(QObject* Sender, int ARow, int ACol) {
    const int p = pageOf(Sender);
    // Only the number column of a data row selects the whole row: a click on row 3, column 0
    // selects row 3, while clicks on headers or other cells change nothing here.
    if (p < 0 || ACol != 0 || ARow < 1) return;
    pages_[size_t(p)].grid->SelectRows(ARow, 1);
}

void TAccessListForm::DblClickCell(QObject* Sender, int ARow, int ACol) {
    const int p = pageOf(Sender);
    if (p >= 0) Grid_Auto_Size_Col(*pages_[size_t(p)].grid, ARow, ACol);
}

void TAccessListForm::KeyPress(QObject* Sender, QChar& Key) {
    // The sender may be an open cell editor, so the grid is found through pageOf rather than by
    // casting the sender.
    const int p = pageOf(Sender);
    if (p >= 0) Grid_Enter_Next_Cell(*pages_[size_t(p)].grid, Key);
}

void TAccessListForm::GridHint(QObject* Sender, int ARow, int ACol, QString& hint) {
    const int p = pageOf(Sender);
    if (p < 0) return;
    // Emptied first, so data rows, column 0 and columns without a hint show none.
    hint.clear();
    if (ARow != 0) return;
    // The event's column is turned into the grid's real column index, the one by which Set_Lang
    // stored the hints.
    const int real = pages_[size_t(p)].grid->RealColIndex(ACol);
    // Real column 3 reads entry 2. value() gives an empty string past the end of the list, for
    // instance before Set_Lang has run.
    if (real >= 1) hint = Hints[p].value(real - 1);
}
