// Texts that do not fit their controls in a dialog as it is on the screen,
// with the fonts this machine has: a label whose (wrapped) text is taller
// or wider than the label, a button, check box or radio button whose text
// is wider or taller than the room its control leaves for it. Each entry
// names the control's text and the size it needs against the one it has.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <string>
#include <vector>

namespace clipped_text {

inline std::string Describe(const QString& text, int needW, int needH, const QSize& has)
{
    return "\"" + text.toStdString() + "\" needs " + std::to_string(needW) + "x" + std::to_string(needH) + ", has " +
           std::to_string(has.width()) + "x" + std::to_string(has.height());
}

inline std::vector<std::string> ClippedTexts(QWidget* dialog)
{
    std::vector<std::string> found;
    if (!dialog) {
        return found;
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (!label->isVisible() || text.isEmpty() || !label->pixmap().isNull()) {
            continue;
        }
        const QFontMetrics fm(label->font());
        const QRect room = label->contentsRect();
        const QString shown = QString(text).remove(QLatin1Char('&'));
        const QRect need = label->wordWrap()
                               ? fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, shown)
                               : fm.boundingRect(QRect(0, 0, 10000, 10000), 0, shown);
        if (need.width() > room.width() || need.height() > room.height()) {
            found.push_back(Describe(text, need.width(), need.height(), room.size()));
        }
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        const QString text = button->text();
        if (!button->isVisible() || text.isEmpty() || !button->icon().isNull()) {
            continue;
        }
        const QFontMetrics fm(button->font());
        const QString shown = QString(text).remove(QLatin1Char('&'));
        int needW = fm.horizontalAdvance(shown);
        const QStyle* style = button->style();
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
            needW += style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr,
                                        button) +
                     style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                        nullptr, button);
        } else if (qobject_cast<QPushButton*>(button)) {
            needW += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2;
        } else {
            continue;
        }
        if (needW > button->width() || fm.height() > button->height()) {
            found.push_back(Describe(text, needW, fm.height(), button->size()));
        }
    }
    return found;
}

// The lines of a label's text (as its own line breaks part them) that are
// wider than the label: its word wrap breaks each of them in two or more,
// a Japanese line between any two characters.
inline std::vector<std::string> BrokenLines(const QLabel* label)
{
    std::vector<std::string> broken;
    if (!label) {
        return broken;
    }
    const QFontMetrics fm(label->font());
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        if (fm.horizontalAdvance(line) > label->contentsRect().width()) {
            broken.push_back(line.toStdString());
        }
    }
    return broken;
}

}  // namespace clipped_text
