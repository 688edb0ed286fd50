#pragma once
// The string grid's own drop source and drop target on the drag-and-drop base (controls/sgdd):
// they hand every step to the grid, which decides what a drag carries and what a drop does.
#include "controls/sgdd.h"

#include <QPointer>

class TExStringGrid;

class TGridDropSource : public TSGDropSource {
public:
    explicit TGridDropSource(TExStringGrid* AGrid);
    // The last effect a target offered that was copy or move.
    Qt::DropAction LastEffect() const { return FLastEffect; }

protected:
    // The picture of the dragged cells goes.
    void DragEnded() override;
    void CurrentEffect(Qt::DropAction Effect) override;
    // The picture (ShowCells) follows the cursor at (4, 4) below right of it; without it the
    // column-move button hangs with its bottom-left corner at the cursor.
    void QueryDrag() override;

private:
    QPointer<TExStringGrid> FGrid;
    Qt::DropAction FLastEffect = Qt::IgnoreAction;
};

class TGridDropTarget : public TSGDropTarget {
public:
    explicit TGridDropTarget(TExStringGrid* AGrid);

protected:
    TDropTaken DropText(QPoint Pt, const QString& S) override;
    TDropTaken DropStream(QPoint Pt, std::unique_ptr<QBuffer> Ms) override;
    TDropTaken DropCol(QPoint Pt, int32_t Col) override;
    TDropTaken DropRTF(QPoint Pt, const QString& S) override;
    TDropTaken DropFiles(QPoint Pt, const QStringList& Files) override;
    TDropTaken DropURL(QPoint Pt, const QString& S) override;
    void DragMouseMove(QPoint Pt, bool& Allow, TDropFormats DropFormats) override;
    void DragMouseLeave() override;

private:
    // The kinds of a drag the grid takes, each through its own accept flag.
    TDropFormats takenFormats(TDropFormats Formats) const;
    QPointer<TExStringGrid> FGrid;
};
