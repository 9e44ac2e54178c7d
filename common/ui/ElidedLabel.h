#pragma once
#include <QLabel>

namespace vm {

// A one-line text that takes the width its layout gives it and asks for no
// more: what does not fit ends in "…". A long name or number read from a card
// or a row then never widens its window past the screen. text() stays whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // The text as painted at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vm
