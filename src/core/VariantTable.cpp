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
                     setting.switchesEnabled()};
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

} // namespace openmsx
