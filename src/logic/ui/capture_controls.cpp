/*
 * Builds the controls column shared by the capture panels: two buttons on top, then a form with
 * the Mode, Clock and Trigger lists, the Pos box with its go button, the measurement and the
 * buffer length. The list texts come from the spans the caller passes. showLists writes a
 * CaptureListState into the lists without emitting their signals. Every widget is a member
 * parented to this widget.
 */
#include "logic/ui/capture_controls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "logic/logic_panel_model.h"
#include "logic/ui/view_update.h"
#include "platform/ui/qt_platform.h"

namespace zf {

// The form layout gets no parent here; it belongs to this widget once the column adds it.
CaptureControls::CaptureControls(const QString& firstButton, const QString& secondButton,
                                 std::span<const std::string_view> modes,
                                 std::span<const std::string> clocks,
                                 std::span<const std::string_view> triggers, QWidget* parent)
    : QWidget(parent),
      first(new QPushButton(firstButton, this)),
      second(new QPushButton(secondButton, this)),
      modeList(new QComboBox(this)),
      clockList(new QComboBox(this)),
      triggerList(new QComboBox(this)),
      position(new QLineEdit(this)),
      go(new QPushButton(QStringLiteral(">"), this)),
      display(flatButton(tr("Time"), this)),
      measure(new QLabel(QStringLiteral("0"), this)),
      buffer(flatButton(tr("Buffer"), this)),
      length(new QLabel(this)),
      form(new QFormLayout) {
    for (std::string_view name : modes) modeList->addItem(toQString(name));
    // The controller records in the normal mode only; the list mirrors the setting.
    modeList->setEnabled(false);
    for (const std::string& text : clocks) clockList->addItem(toQString(text));
    for (std::string_view name : triggers) triggerList->addItem(toQString(name));
    // This matches the 63 characters parsePosition reads.
    position->setMaxLength(63);
    go->setToolTip(tr("Go to the typed position"));
    measure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Tab focus only, so clicking these buttons does not take the focus.
    first->setFocusPolicy(Qt::TabFocus);
    second->setFocusPolicy(Qt::TabFocus);

    form->addRow(tr("Mode"), modeList);
    form->addRow(tr("Clock"), clockList);
    form->addRow(tr("Trigger"), triggerList);
    auto* posRow = new QHBoxLayout;
    posRow->addWidget(position, 1);
    posRow->addWidget(go);
    form->addRow(tr("Pos"), posRow);
    // The display and buffer buttons stand in the label column of their rows.
    form->addRow(display, measure);
    form->addRow(buffer, length);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(first);
    buttons->addWidget(second);
    column->addLayout(buttons);
    column->addLayout(form);
    column->addStretch(1);
}

void CaptureControls::showLists(const CaptureListState& s) {
    // The blockers hold the three lists' signals until the end of the function, so these index
    // changes do not reach the handlers as if the user had picked them.
    const QSignalBlocker b1(modeList), b2(clockList), b3(triggerList);
    modeList->setCurrentIndex(s.captureMode);
    clockList->setCurrentIndex(s.clockIndex);
    triggerList->setCurrentIndex(s.trigger);
    clockList->setEnabled(s.clockEnabled);
    triggerList->setEnabled(s.triggerEnabled);
}

}  // namespace zf
