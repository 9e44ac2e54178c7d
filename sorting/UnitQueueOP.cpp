/*
 * Numbering form for one candidate row. On the first show it loads the row through
 * NumberingFlow::setup, fills read-only fields, shows the card photo and arms fingerprint
 * enrolment for the row's count. The enrolment helper reports back through callbacks: they refresh
 * the labels, speak prompts and repaint the sensor panel, and for card requests they press OK once
 * enrolment is done. OK hands name, id, template and photo to NumberingFlow::formOK. A
 * non-negative result accepts, otherwise the form stays open for a retry. Accept and reject both
 * pass through done, which releases enrolment.
 */
#include "UnitQueueOP.h"

#include "SortTypes.h"

#include "Speech.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace sorting {
namespace {
// The sensor's image, drawn by the engine into the panel while no template is enrolled.
class FingerPanel : public QWidget {
public:
    FingerPanel(vm::FingerEngine &engine, QWidget *parent)
        : QWidget(parent)
        , m_engine(engine)
    {
        setFixedSize(151, 160);
        setStyleSheet(QStringLiteral("border: 1px solid black"));
    }
    // False until the first image arrives, so the panel shows only its frame before then.
    bool draw = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The rectangle is shrunk by one pixel so the right and bottom edges fall inside the
        // widget; the image is drawn within at 149 by 158.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (draw)
            m_engine.ImageDraw(p, 0, 0, 149, 158);
    }

private:
    vm::FingerEngine &m_engine;
};

// Read-only line edit; a maxLength of 0 or less keeps Qt's default limit.
QLineEdit *readOnly(QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}
} // namespace

TFormQueueOP::TFormQueueOP(NumberingFlow &numbering, const SiteSettings &site, vm::FingerEngine &engine,
                           bool &engineStarted, vm::Voice &voice, vm::MessagePrompter &prompter, SortScreens &main,
                           QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_numbering(numbering)
    , m_site(site)
    , m_engine(engine)
    , m_voice(voice)
    , m_prompter(prompter)
    , m_main(main)
    , m_enrol(engine, engineStarted)
{
    setWindowTitle(QStringLiteral("考生排号"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Label8 = new QLabel(QStringLiteral("如无法采集指纹，请联系考场工作人员"), this);
    RzGroupBox1 = new QGroupBox(QStringLiteral("考生信息"), this);
    EditName = readOnly(RzGroupBox1, 0);
    EditSex = readOnly(RzGroupBox1, 2);
    EditIDCardNum = readOnly(RzGroupBox1, 40);
    EditSub = readOnly(RzGroupBox1, 20);
    EditCarType = readOnly(RzGroupBox1, 10);
    EditTestDate = readOnly(RzGroupBox1, 0);
    EditSchoolName = readOnly(RzGroupBox1, 40);
    ImagePhoto = new QLabel(RzGroupBox1);
    ImagePhoto->setFixedSize(102, 126);
    ImagePhoto->setScaledContents(true);
    auto *info = new QFormLayout;
    info->addRow(QStringLiteral("姓    名："), EditName);
    info->addRow(QStringLiteral("性    别："), EditSex);
    info->addRow(QStringLiteral("证件号码："), EditIDCardNum);
    info->addRow(QStringLiteral("考试科目："), EditSub);
    info->addRow(QStringLiteral("考试车型："), EditCarType);
    info->addRow(QStringLiteral("考试日期："), EditTestDate);
    info->addRow(QStringLiteral("驾    校："), EditSchoolName);
    info->addRow(new QLabel(QStringLiteral("提示：请填写完整的姓名和证件号码"), RzGroupBox1));
    auto *infoRow = new QHBoxLayout(RzGroupBox1);
    infoRow->addLayout(info);
    infoRow->addWidget(ImagePhoto, 0, Qt::AlignTop);

    GroupBoxFinger = new QGroupBox(QStringLiteral("指纹"), this);
    LabelIndex = new QLabel(QStringLiteral("3"), GroupBoxFinger);
    QFont big = LabelIndex->font();
    big.setPointSize(36);
    big.setBold(true);
    LabelIndex->setFont(big);
    LabelIndex->setStyleSheet(QStringLiteral("color: navy"));
    LabelFingerStr = new QLabel(GroupBoxFinger);
    LabelFingerStr->setStyleSheet(QStringLiteral("color: red"));
    PanelFinger = new FingerPanel(engine, GroupBoxFinger);
    auto *finger = new QVBoxLayout(GroupBoxFinger);
    finger->addWidget(new QLabel(QStringLiteral("请在指纹采集设备上按下手指！"), GroupBoxFinger));
    auto *count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("剩余次数："), GroupBoxFinger));
    count->addWidget(LabelIndex);
    finger->addLayout(count);
    finger->addWidget(PanelFinger, 0, Qt::AlignHCenter);
    finger->addWidget(LabelFingerStr);

    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("返回主界面"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label8);
    auto *middle = new QHBoxLayout;
    middle->addWidget(RzGroupBox1);
    middle->addWidget(GroupBoxFinger);
    layout->addLayout(middle);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonQuit);
    layout->addLayout(buttons);

    TimerFinger = new QTimer(this);
    TimerFinger->setInterval(300);
    // Each 300 ms tick goes to the enrolment helper; render starts and stops this timer as the
    // helper's timerOn asks.
    connect(TimerFinger, &QTimer::timeout, this, [this] { m_enrol.timerTick(); });
    connect(ButtonOK, &QPushButton::clicked, this, &TFormQueueOP::ButtonOKClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormQueueOP::reject);

    m_enrol.changed = [this] { render(); };
    m_enrol.speak = [this](const QString &t) { m_voice.speak(t, true); };
    m_enrol.imageReceived = [this] {
        // PanelFinger is created as a FingerPanel in this constructor, which makes this cast
        // valid.
        static_cast<FingerPanel *>(PanelFinger)->draw = true;
        PanelFinger->update();
    };
    // Only card requests finish by themselves; a manual entry still needs the OK button.
    m_enrol.finished = [this] {
        if (Handover.request && Handover.request->fromCard)
            ButtonOKClick();
    };
}

TFormQueueOP::~TFormQueueOP() = default;

void TFormQueueOP::render()
{
    LabelIndex->setText(m_enrol.indexText());
    LabelFingerStr->setText(m_enrol.message());
    // Starts the timer only when it is not already running, so a change does not restart its
    // interval.
    if (m_enrol.timerOn() && !TimerFinger->isActive())
        TimerFinger->start();
    else if (!m_enrol.timerOn())
        TimerFinger->stop();
}

void TFormQueueOP::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormQueueOP::FormShow()
{
    try {
        // The site's finger count only hides the finger box. Whether enrolment is armed depends on
        // the row setup's count below.
        if (m_site.FingerTimes < 1) {
            GroupBoxFinger->hide();
            Label8->clear();
            RzGroupBox1->setFixedHeight(521);
        }
        m_setup = m_numbering.setup(Handover.rowId);
        m_enrolCount = m_setup.FingerTimes;
        EditName->setText(m_setup.Name);
        EditSex->setText(m_setup.Sex);
        EditIDCardNum->setText(m_setup.IDCardNum);
        EditSchoolName->setText(m_setup.SchoolName);
        EditSub->setText(m_setup.Sub);
        EditCarType->setText(m_setup.CarType);
        EditTestDate->setText(m_setup.TestDate.toString(QStringLiteral("yyyy-MM-dd")));
        const SortRequest *req = Handover.request;
        if (req && req->fromCard) {
            if (req->readerType == 0)
                EditSex->setText(vm::cardIsMale(req->card) ? QStringLiteral("男") : QStringLiteral("女"));
            m_photo = NumberingFlow::loadCardPhoto(*req);
            QImage shown = m_photo.convertToFormat(QImage::Format_ARGB32);
            // The pixel at (5,3) is taken as the background colour, and every pixel equal to it
            // becomes fully transparent. Images no wider than 5 or no higher than 3 are shown
            // unchanged.
            if (shown.width() > 5 && shown.height() > 3) {
                const QRgb key = shown.pixel(5, 3);
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        if (shown.pixel(x, y) == key)
                            shown.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
            ImagePhoto->setPixmap(QPixmap::fromImage(shown));
        }
        // A row without a name lets the candidate type one.
        if (EditName->text().trimmed().isEmpty())
            EditName->setReadOnly(false);
    } catch (const std::exception &e) {
        // A setup failure leaves only the return button working, since OK is disabled and
        // enrolment is never armed.
        ButtonOK->setEnabled(false);
        logFailure(QStringLiteral("QueueOP"), QStringLiteral("程序异常_4："), QString::fromLocal8Bit(e.what()));
        m_prompter.warn(this, QStringLiteral("网络故障，请返回主界面后再试！"));
        return;
    }
    if (m_enrolCount > 0)
        m_enrol.arm(m_enrolCount);
}

void TFormQueueOP::ButtonOKClick()
{
    // Stops a second call, such as the enrolment finish callback, from numbering again while
    // formOK runs.
    if (m_drawing)
        return;
    m_drawing = true;
    ButtonOK->setEnabled(false);
    FormInput in;
    in.name = EditName->text();
    in.idText = EditIDCardNum->text();
    in.enrolCount = m_enrolCount;
    in.enrolled = m_enrol.enrolled();
    in.templateText = m_enrol.templateText();
    in.photo = m_photo;
    FormNumbering o;
    // A failure that leaves the flow keeps the candidate: the retry its
    // message invites numbers the same row.
    o.result.rowId = Handover.rowId;
    try {
        o = m_numbering.formOK(Handover, m_setup, in);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("QueueOP"), QStringLiteral("程序异常_3："), QString::fromLocal8Bit(e.what()));
        o.message = QStringLiteral("操作失败，请检查网络状况并重试！");
    }
    // The capture is cancelled whether formOK returned or threw.
    m_engine.CaptureCancel();
    m_drawing = false;
    if (!o.status.isEmpty()) {
        // The status goes to the main screen through SortScreens and its spoken text is read out.
        m_main.showStatus(o.status);
        m_voice.speak(o.spoken, true);
    }
    if (!o.message.isEmpty())
        m_prompter.warn(this, o.message);
    // TFormMain reads this rowId back after exec.
    Handover.rowId = o.result.rowId;
    Result = o.result.result;
    // A result of 0 or more accepts; a negative one re-enables OK for a retry.
    if (Result >= 0)
        accept();
    else
        ButtonOK->setEnabled(true);
}

void TFormQueueOP::done(int r)
{
    // Reached by accept and reject alike, so enrolment is always aborted and released and the
    // finger timer stopped before the dialog ends.
    m_enrol.abortIfActive();
    TimerFinger->stop();
    m_enrol.release();
    vm::TFormBaseForm::done(r);
}

} // namespace sorting
