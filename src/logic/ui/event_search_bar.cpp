/*
 * Builds the search bar's row of widgets and turns their signals into calls of the two hooks the
 * owner sets. Text or box changes call queryChanged, and Return and the Previous and Next buttons
 * call step with a direction. The bar keeps no matches: query() hands the owner the current text
 * and box, and showCount() puts back the count text the owner worked out. It starts hidden, and
 * open() shows it with the old text selected.
 */
#include "logic/ui/event_search_bar.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zf {

EventSearchBar::EventSearchBar(QWidget* parent)
    : QWidget(parent),
      text_(new QLineEdit(this)),
      errors_(new QCheckBox(tr("Errors only"), this)),
      previous_(new QPushButton(tr("Previous"), this)),
      next_(new QPushButton(tr("Next"), this)),
      count_(new QLabel(this)) {
    setObjectName(QStringLiteral("eventSearch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(tr("Search:"), this);
    auto* close = new QPushButton(tr("Close"), this);
    text_->setPlaceholderText(tr("text or value (41, 0x41, 65, A)"));
    previous_->setToolTip(tr("Previous match (Shift+F3)"));
    next_->setToolTip(tr("Next match (F3)"));
    layout->addWidget(label);
    layout->addWidget(text_, 1);
    layout->addWidget(errors_);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(count_);
    layout->addWidget(close);
    // Each hook is checked before the call, so the bar works while the owner has set none.
    connect(text_, &QLineEdit::textChanged, this, [this] {
        if (queryChanged) queryChanged();
    });
    connect(errors_, &QCheckBox::toggled, this, [this] {
        if (queryChanged) queryChanged();
    });
    connect(text_, &QLineEdit::returnPressed, this, [this] {
        // Return steps forward and Shift+Return backward; returnPressed carries no modifiers, so
        // they are read from the application when the signal arrives.
        if (step) step(!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier));
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        if (step) step(true);
    });
    connect(previous_, &QPushButton::clicked, this, [this] {
        if (step) step(false);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // Hidden until open() or the owner shows it.
    hide();
}

SearchQuery EventSearchBar::query() const {
    return SearchQuery{text_->text().toStdString(), errors_->isChecked()};
}

void EventSearchBar::showCount(const std::string& text) {
    count_->setText(QString::fromStdString(text));
}

void EventSearchBar::showEvent(QShowEvent* event) {
    // The clear button loads its icon from the desktop's theme, some 15 ms of CPU: not while
    // the window starts but when the bar is first shown.
    text_->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

void EventSearchBar::open() {
    show();
    text_->setFocus();
    // With the whole text selected, the first keystroke replaces the last query.
    text_->selectAll();
}

}  // namespace zf
