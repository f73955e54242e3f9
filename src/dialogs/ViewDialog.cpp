#include "ViewDialog.h"

#include "core/SettingsRules.h"
#include "FormLayout.h"
#include "IntField.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

using namespace formlayout;

ViewDialog::ViewDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form3"), QStringLiteral("画面の設定"), 380, 351)
{
    setUpControls();
}

void ViewDialog::buildControls()
{
    GroupBox2 = place(new QGroupBox(QStringLiteral("割り込み周波数"), this), "GroupBox2", 16, 16, 105, 89);
    Hz50 = place(new QRadioButton(QStringLiteral("50Hz"), GroupBox2), "Hz50", 24, 24, 49, 17);
    Hz60 = place(new QRadioButton(QStringLiteral("60Hz"), GroupBox2), "Hz60", 24, 56, 57, 17);

    GroupBox1 = place(new QGroupBox(QStringLiteral("ポジションエミュレート"), this), "GroupBox1", 144, 16, 217, 89);
    notuse = place(new QRadioButton(QStringLiteral("行わない"), GroupBox1), "notuse", 16, 16, 73, 17);
    y = place(new QRadioButton(QStringLiteral("垂直方向"), GroupBox1), "y", 120, 16, 73, 17);
    x = place(new QRadioButton(QStringLiteral("水平方向"), GroupBox1), "x", 16, 56, 73, 17);
    all = place(new QRadioButton(QStringLiteral("全方向"), GroupBox1), "all", 120, 56, 65, 17);

    Sync = place(new QCheckBox(QStringLiteral("同期のエミュレートを行う。"), this), "Sync", 8, 128, 161, 17);
    sprite = place(new QCheckBox(QStringLiteral("スプライトをすべて表示する。"), this), "sprite", 8, 152, 169, 17);
    vga = place(new QCheckBox(QStringLiteral("VGAモードを許可する。"), this), "vga", 8, 176, 169, 17);

    GroupBox3 = place(new QGroupBox(QStringLiteral("ビデオモードの選択"), this), "GroupBox3", 192, 120, 169, 81);
    s200 = place(new QRadioButton(QStringLiteral("320*200"), GroupBox3), "s200", 16, 24, 65, 17);
    s240 = place(new QRadioButton(QStringLiteral("320*240"), GroupBox3), "s240", 96, 24, 65, 17);
    s480 = place(new QRadioButton(QStringLiteral("640*480"), GroupBox3), "s480", 16, 56, 65, 17);
    s212 = place(new QRadioButton(QStringLiteral("256*212"), GroupBox3), "s212", 96, 56, 65, 17);

    Label4 = place(new QLabel(QStringLiteral("画面リフレッシュ遅延"), this), "Label4", 232, 208, 107, 12);
    Linedelay = place(new IntField(m_settings.Linedelay, ranges::Linedelay, this), "Linedelay", 224, 224, 121, 50);
    Linedelay->setFont(formFont(40));
    Linedelay->setAccessibleName(Label4->text());
    Label4->setBuddy(Linedelay);

    GroupBox4 = place(new QGroupBox(QStringLiteral("チップセット"), this), "GroupBox4", 8, 224, 193, 41);
    vesa = place(new QRadioButton(QStringLiteral("VESA"), GroupBox4), "vesa", 8, 16, 57, 17);
    s3 = place(new QRadioButton(QStringLiteral("S3"), GroupBox4), "s3", 64, 16, 49, 17);
    auto_ = place(new QRadioButton(QStringLiteral("自動認識"), GroupBox4), "auto", 112, 16, 73, 17);

    label1 = place(new QLabel(QStringLiteral(" 1画面更新間の割り込み発生数 "), this), "label1", 16, 272, 167, 12);
    uperiod = place(new IntField(m_settings.uperiod, ranges::uperiod, this), "uperiod", 40, 288, 121, 50);
    uperiod->setFont(formFont(40));
    uperiod->setAccessibleName(label1->text().trimmed());
    label1->setBuddy(uperiod);

    Label3 = place(new QLabel(QStringLiteral("ガンマ補正"), this), "Label3", 248, 280, 56, 12);
    gamma_val = place(new QLabel(this), "gamma_val", 304, 280, 14, 12);
    gamma_val->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gamma_val->setBackgroundRole(QPalette::HighlightedText);
    gamma_val->setAutoFillBackground(true);
    gamma = place(new QSlider(Qt::Horizontal, this), "gamma", 200, 296, 153, 25);
    gamma->setRange(ranges::gamma.min, ranges::gamma.max);
    gamma->setPageStep(2);
    gamma->setTickInterval(10);
    gamma->setTickPosition(QSlider::TicksBelow);
    gamma->setAccessibleName(Label3->text());
    Label3->setBuddy(gamma);
    Label2 = place(new QLabel(QStringLiteral("0     1     2      3     4     5"), this), "Label2", 208, 328, 140, 12);

    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    setTabStops({Sync, sprite, vga, uperiod, notuse, x, y, all, Hz50, Hz60, s480, s240, s212, s200, vesa, auto_, s3,
                 gamma, Linedelay});
}

void ViewDialog::bindControls()
{
    bindChoice(this, m_settings.ifreq, {{Hz50, Ifreq::Hz50}, {Hz60, Ifreq::Hz60}});
    bindChoice(this, m_settings.position,
               {{notuse, Position::notuse}, {x, Position::x}, {y, Position::y}, {all, Position::all}});
    bindChoice(this, m_settings.videomode,
               {{s200, VideoMode::s200}, {s240, VideoMode::s240}, {s480, VideoMode::s480}, {s212, VideoMode::s212}});
    bindChoice(this, m_settings.chipset, {{vesa, Chipset::vesa}, {s3, Chipset::s3}, {auto_, Chipset::autodetect}});
    connect(Sync, &QCheckBox::toggled, this, [this](bool on) { m_settings.Sync = on; });
    connect(sprite, &QCheckBox::toggled, this, [this](bool on) { m_settings.sprite = on; });
    connect(vga, &QCheckBox::toggled, this, [this](bool on) { m_settings.vga = on; });
    connect(gamma, &QSlider::valueChanged, this, [this](int value) { m_settings.gamma = value; });
    connect(gamma, &QSlider::actionTriggered, this, &ViewDialog::gammaChange);
}

void ViewDialog::loadFromSettings()
{
    const auto blockers = blockSignalsOf({Hz50, Hz60, notuse, x, y, all, s200, s240, s480, s212, vesa, s3, auto_, Sync,
                                          sprite, vga, Linedelay, uperiod, gamma});

    (m_settings.ifreq == Ifreq::Hz50 ? Hz50 : Hz60)->setChecked(true);
    switch (m_settings.position) {
    case Position::notuse:
        notuse->setChecked(true);
        break;
    case Position::x:
        x->setChecked(true);
        break;
    case Position::y:
        y->setChecked(true);
        break;
    case Position::all:
        all->setChecked(true);
        break;
    }
    switch (m_settings.videomode) {
    case VideoMode::s200:
        s200->setChecked(true);
        break;
    case VideoMode::s240:
        s240->setChecked(true);
        break;
    case VideoMode::s480:
        s480->setChecked(true);
        break;
    case VideoMode::s212:
        s212->setChecked(true);
        break;
    }
    switch (m_settings.chipset) {
    case Chipset::vesa:
        vesa->setChecked(true);
        break;
    case Chipset::s3:
        s3->setChecked(true);
        break;
    case Chipset::autodetect:
        auto_->setChecked(true);
        break;
    }
    Sync->setChecked(m_settings.Sync);
    sprite->setChecked(m_settings.sprite);
    vga->setChecked(m_settings.vga);
    Linedelay->setText(m_settings.Linedelay);
    uperiod->setText(m_settings.uperiod);
    gamma->setValue(m_settings.gamma);
    gamma_val->setText(m_settings.gamma_val);
    updateRadioTabStops(this);
}

void ViewDialog::gammaChange()
{
    // The action has moved the slider's position; its value follows after this handler.
    const QString text = settings::gammaText(gamma->sliderPosition());
    gamma_val->setText(text);
    m_settings.gamma_val = text;
}
