#include "VariantTable.h"

#include "SettingsTable.h"

#include <QStringList>

#include <algorithm>

namespace variants {

namespace {

// The rows follow from the declarations of the settings: every control of a setting that not every
// emulator uses is enabled for the emulators that use it, and a setting with two captions is
// relabelled. Dialog by dialog in the order media, view, other, sound, system.
QList<Row> buildRows()
{
    QList<Row> t;
    for (const settings::Setting &setting : settings::all()) {
        if (setting.window == settings::Window::Main || (!setting.switchesEnabled() && !setting.dosCaption))
            continue;
        const char *form = settings::windowObjectName(setting.window);
        const bool dos = (setting.usedBy & settings::FmsxDos) != 0;
        const bool at = (setting.usedBy & settings::FmsxAt) != 0;
        const bool openMsx = (setting.usedBy & settings::OpenMsx) != 0;
        const QList<const char *> controls = setting.controls();
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // Only the setting's own control carries the caption; its companions follow its state.
            const bool own = i == 0 && setting.kind != settings::Kind::Choice;
            t << Row{form,
                     controls.at(i),
                     dos,
                     at,
                     own ? setting.dosCaption : nullptr,
                     own ? setting.atCaption : nullptr,
                     openMsx,
                     setting.switchesEnabled(),
                     setting.openMsxReason};
        }
    }
    std::stable_sort(t.begin(), t.end(), [](const Row &a, const Row &b) {
        return formOrder().indexOf(QLatin1String(a.form)) < formOrder().indexOf(QLatin1String(b.form));
    });
    return t;
}

} // namespace

const QList<Row> &rows()
{
    static const QList<Row> table = buildRows();
    return table;
}

QList<ControlState> controlsFor(const QString &form, Variant variant)
{
    QList<ControlState> states;
    if (variant == Variant::None)
        return states;
    const bool at = variant == Variant::AT;
    const bool openMsx = variant == Variant::OpenMsx;
    for (const Row &row : rows()) {
        if (form != QLatin1String(row.form))
            continue;
        ControlState state{QString::fromLatin1(row.control), std::nullopt, std::nullopt};
        const bool enabled = openMsx ? row.openMsxEnabled : at ? row.atEnabled : row.dosEnabled;
        if (row.dosCaption)
            state.caption = QString::fromUtf8(at ? row.atCaption : row.dosCaption);
        if (row.switchesEnabled)
            state.enabled = enabled;
        states << state;
    }
    return states;
}

const QStringList &formOrder()
{
    static const QStringList order = [] {
        QStringList names;
        for (settings::Window window : {settings::Window::Media, settings::Window::View, settings::Window::Other,
                                        settings::Window::Sound, settings::Window::System})
            names << QLatin1String(settings::windowObjectName(window));
        return names;
    }();
    return order;
}

bool painterFor(Variant variant)
{
    return variant == Variant::AT;
}

} // namespace variants

namespace openmsx {

const QList<ControlRef> &controlsWithoutCounterpart()
{
    static const QList<ControlRef> controls = [] {
        QList<ControlRef> list;
        for (const variants::Row &row : variants::rows()) {
            if (!row.openMsxEnabled)
                list << ControlRef{row.form, row.control};
        }
        return list;
    }();
    return controls;
}

namespace {

const char *const soundDeviceButtons[] = {"Speaker", "Adlib", "SB", "GU", "SB_AWE32"};
const char *const frequencyButtons[] = {"Hz50", "Hz60"};

// The mapper item of the Konami SCC cartridges ("Konami5 8k").
constexpr int sccMapperItem = 2;

} // namespace

QList<ControlRule> rulesFor(const LaunchSettings &s)
{
    QList<ControlRule> rules;
    const bool machineNamed = !s.openmsxMachine.trimmed().isEmpty();
    const QString byMachine = QStringLiteral("「openMSXの機種」で指定した機種のものが使われます。");
    rules << ControlRule{"Form6", "MSXModel", !machineNamed, machineNamed ? byMachine : QString()};
    rules << ControlRule{"Form6", "label2", !machineNamed, machineNamed ? byMachine : QString()};
    for (const char *button : frequencyButtons)
        rules << ControlRule{"Form3", button, !machineNamed, machineNamed ? byMachine : QString()};
    for (const char *button : soundDeviceButtons)
        rules << ControlRule{"Form5", button, false,
                             QStringLiteral("openMSXは音源を選べません。「音を出さない」以外はどれも同じです。")};
    const bool sccCartridge = (!s.slot1.isEmpty() && s.slot1Mapper == sccMapperItem) ||
                              (!s.slot2.isEmpty() && s.slot2Mapper == sccMapperItem) ||
                              s.extraOptions.contains(QLatin1String("scc"), Qt::CaseInsensitive);
    rules << ControlRule{"Form5", "Scc", sccCartridge,
                         sccCartridge ? QString()
                                      : QStringLiteral("openMSXのSCCは、マッパーが「Konami5 8k」のカートリッジ"
                                                       "（またはscc拡張）にだけあります。")};
    return rules;
}

const QList<ControlRef> &ruledControls()
{
    static const QList<ControlRef> controls = [] {
        QList<ControlRef> list;
        for (const ControlRule &rule : rulesFor(LaunchSettings{}))
            list << ControlRef{rule.form, rule.control};
        return list;
    }();
    return controls;
}

} // namespace openmsx
