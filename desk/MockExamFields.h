#pragma once

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QHBoxLayout;
class QWidget;

namespace desk {

// The exam of a mock-exam candidate or a quota as the add dialogs ask for it.
struct MockExamFields {
    QDateEdit *day;          // 考试日期, today
    QComboBox *subject;      // 考试科目: "科目二" (2), "科目三" (3)
    QComboBox *carType;      // 考试车型: the car types, each with itself as data
    QCheckBox *newModel;     // 教练车型: "新捷达"
};
// Made on `owner` in this order and laid out as rows of `form`.
MockExamFields addMockExamFields(QWidget *owner, QFormLayout *form);

// The filters of the mock-exam and quota lists.
struct MockListFilters {
    QDateEdit *from;         // 起始日期, today
    QDateEdit *to;           // 结束日期, today
    QComboBox *subject;      // "全部" (0), "科目二" (2), "科目三" (3)
    QComboBox *carType;      // "全部", then the car types
};
// Made on `owner` in this order and laid out, each after its caption, in `row`.
MockListFilters addMockListFilters(QWidget *owner, QHBoxLayout *row);

} // namespace desk
