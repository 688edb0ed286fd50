#pragma once
// The open-project dialog: lists the project folders and lets the user pick one.
#include "platform/Form.h"

#include <QStringList>

class QLabel;
class QListWidget;
class TFadeButton;

class TFOpenConf : public plat::TForm {
    Q_OBJECT
public:
    explicit TFOpenConf(QWidget* parent = nullptr);
    void Set_Lang() override;
    void Load_Existing_Configuration();
    // Position of the project `name` in SL, -1 when absent. Names compare as the file system
    // compares them: exactly, or without regard to case where both spell the same folder.
    int Search_Open_Conf(const QString& name) const;
    // Why the listed project `name` cannot be opened (its folder's name is not UTF-8, or holds a
    // character no project name may hold), as the message shown; empty when it can be.
    QString Why_Not_Openable(const QString& name) const;

    QLabel* Label1;
    QListWidget* ListBox1;
    TFadeButton* Btn_OK;
    TFadeButton* Btn_Cancel;
    QStringList SL;
    QString Name_Conf;
    // Listed names decoded from folder names that are not UTF-8.
    QStringList Foreign_Names;

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

inline TFOpenConf* FOpenConf = nullptr;
