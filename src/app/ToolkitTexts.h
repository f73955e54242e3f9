#pragma once

#include <QTranslator>

/// Japanese for the toolkit's own words that its Japanese translation lacks (the file dialog's "Folder",
/// "File", "bytes", "Unknown"). Installed before the toolkit's translation, so it is asked only for what that
/// one leaves untranslated.
class ToolkitTexts : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};
