#pragma once
// The column of controls the Logic and Scope pages share: two buttons, the Mode, Clock and
// Trigger lists, the position box with ">", the measurement with its kind and the buffer line.
#include <QWidget>
#include <span>
#include <string>
#include <string_view>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zf {

struct CaptureListState;

class CaptureControls : public QWidget {
public:
    CaptureControls(const QString& firstButton, const QString& secondButton,
                    std::span<const std::string_view> modes,
                    std::span<const std::string> clocks,
                    std::span<const std::string_view> triggers, QWidget* parent);

    // Shows the lists' selections and enabled states without reporting them as choices.
    void showLists(const CaptureListState& lists);

    QPushButton* first;
    QPushButton* second;
    QComboBox* modeList;
    QComboBox* clockList;
    QComboBox* triggerList;
    QLineEdit* position;
    QPushButton* go;
    QPushButton* display;
    QLabel* measure;
    QPushButton* buffer;
    QLabel* length;
    QFormLayout* form;  // for a page's own extra rows
};

}  // namespace zf
