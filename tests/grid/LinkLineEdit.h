// A line edit for an editor link, as an application's control is made: it hands its key-downs to
// the link, and a key the link took goes no further; and the plain link over it.
#pragma once

#include "grid/ExGridEditors.h"
#include "platform/Keys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

class LinkLineEdit : public QLineEdit {
public:
    LinkLineEdit(TEditLink* Link, QWidget* Parent) : QLineEdit(Parent), link_(Link) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const plat::TKeyInfo info = plat::KeyFromEvent(*e);
        uint16_t key = info.Key;
        if (link_) link_->EditKeyDown(this, key, info.Shift);
        if (info.Key != 0 && key == 0) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    QPointer<TEditLink> link_;
};

// The link the application gives for the link kind: its control is such a line edit.
class LineLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    QPointer<LinkLineEdit> edit;
    QWidget* GetEditControl() override { return edit; }
    void CreateEditor(QWidget* AParent) override {
        if (!edit || edit->parentWidget() != AParent) edit = new LinkLineEdit(this, AParent);
    }
    void DestroyEditor() override {
        if (edit) edit->deleteLater();
    }
    QString GetEditorValue() override { return edit ? edit->text() : QString(); }
    void SetEditorValue(const QString& S) override {
        if (edit) edit->setText(S);
    }
};
