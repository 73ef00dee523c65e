#pragma once
// The program's one permanent window: menus, file list, buttons, options, progress, status.

#include <QMainWindow>

#include <array>

#include "app/settings_file.h"
#include "base/ids.h"
#include "program/control_table.h"

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTableView;

namespace dumfr {

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds every menu item and control and puts the settings into them.
    explicit MainWindow(const Settings& settings);

    QAction* MenuItem(int item) const { return menuItems_[static_cast<size_t>(item)]; }
    QWidget* Gadget(int gadget) const { return gadgets_[static_cast<size_t>(gadget)]; }
    QPushButton* Button(int gadget) const;
    QCheckBox* Check(int gadget) const;
    QScrollBar* PackLevelBar() const { return packLevel_; }
    QProgressBar* Progress() const { return progress_; }
    QTableView* List() const { return list_; }
    QWidget* ControlArea() const { return centralWidget(); }
    // The list shows this model with the five columns at their widths.
    void SetListModel(QAbstractItemModel* model);
    // The status bar's single field.
    QLabel* StatusField() const { return statusField_; }
    // Shows the text in the field, in a smaller font when the platform's font makes it too
    // long for the fixed window (the statistics line names five values).
    void SetStatusText(const QString& text);

    // Caption of a button as the user reads it (the narrow ones keep theirs in a label).
    QString ButtonCaption(int gadget) const;
    void SetButtonCaption(int gadget, const QString& caption);

    // " Dateien komprimieren  Stufe: " + the level.
    void UpdateLevelLabel();
    // The compress check box and the level bar take input or not.
    void SetCompressionEnabled(bool enabled);

    // The values to be saved, read from the live window.
    Settings CurrentSettings() const;

  signals:
    void MenuChosen(int item);
    void GadgetUsed(int gadget);
    void PathsDropped(const QStringList& nativePaths);
    void CloseRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildMenus();
    // Every control from its row of kControlLayout, in the table's order.
    void BuildControls();
    void ApplySettings(const Settings& settings);
    void ConnectGadgets();
    QPushButton* AddButton(int gadget, const QString& caption, QRect rect);
    void AddWrappingButton(int gadget, const QString& caption, QRect rect);
    void AddCheck(int gadget, const QString& caption, QRect rect);
    void AddFrame(int gadget, QRect rect);
    void AddCaptionedFrame(int gadget, const QString& caption, QRect rect);
    void AddProgressBar(int gadget, QRect rect);
    void AddList(int gadget, QRect rect);
    void AddPackLevelBar(int gadget, QRect rect);

    std::array<QAction*, kMenuItemCount> menuItems_{};
    std::array<QWidget*, kGadgetCount> gadgets_{};
    std::array<QLabel*, kGadgetCount> buttonLabels_{};
    QScrollBar* packLevel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* statusField_ = nullptr;
};

}  // namespace dumfr
