#pragma once
// The new-project dialog: asks for a name and creates the project folder with its "bin" folder.
#include "platform/Form.h"

class QLabel;
class QLineEdit;
class TFadeButton;

class TFNew_Project : public plat::TForm {
    Q_OBJECT
public:
    explicit TFNew_Project(QWidget* parent = nullptr);
    void Set_Lang() override;
    void Btn_OKClick();

    QLabel* Label1;
    QLineEdit* E_New_Proj;
    TFadeButton* Btn_OK;
    TFadeButton* Btn_Cancel;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

inline TFNew_Project* FNew_Project = nullptr;

// Whether a name can be a project folder: one folder level inside the projects folder, no
// separators, no control characters, nothing the settings file cannot hold, not "." or "..".
bool Is_Valid_Project_Name(const QString& name);
// "U+FFFE" for the character of `name` at `at`, as the refusals name it.
QString Project_Name_Code(const QString& name, qsizetype at);

// The longest name a project folder may have in the projects folder, in bytes of the file system's
// encoding (ASCII characters count one each).
int Project_Name_Limit();
bool Is_Project_Name_Too_Long(const QString& name);

// Blanks in a project name: spaces of every kind, format characters (a zero-width space, joiners,
// direction marks) and the other characters drawn as nothing or as empty room.
bool Is_Name_Blank(char32_t c);
bool Has_Name_Blanks_At_Ends(const QString& name);
// The name as a reader sees it: invisible characters removed, each run of blanks one space, the
// ends trimmed. Two names with the same look cannot be told apart on screen.
QString Project_Name_Look(const QString& name);
