#pragma once
// Edit > Search on the Logic page: a bar under the annotation rows with the text to find, an
// "Errors only" box, Previous and Next (Shift+F3 and F3), the count of matches and a close
// button. It holds no search of its own: the page runs it.
#include <QWidget>
#include <functional>

#include "logic/decoded_events.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace zf {

class EventSearchBar : public QWidget {
    Q_OBJECT

public:
    explicit EventSearchBar(QWidget* parent = nullptr);

    SearchQuery query() const;
    void showCount(const std::string& text);
    // Shows the bar and puts the focus in its text.
    void open();

    std::function<void()> queryChanged;
    std::function<void(bool forward)> step;

    QLineEdit* textBox() const { return text_; }
    QCheckBox* errorsBox() const { return errors_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* previousButton() const { return previous_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* text_;
    QCheckBox* errors_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* count_;
};

}  // namespace zf
