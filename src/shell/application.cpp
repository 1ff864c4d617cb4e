/*
 * Catches exceptions that escape event handlers and hands documents the system asks to open to the
 * command table. notify wraps Qt's event delivery; what it catches goes to failed, which names the
 * receiver through describeObject, writes to the error output and queues the failure handler. The
 * constructor installs Qt's Spanish texts before any widget can exist.
 */
#include "shell/application.h"

#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>

#include "shell/shell_commands.h"

namespace murafel {

// Empty parts are skipped: a QPushButton with object name "save" and accessible name "Guardar"
// gives "QPushButton save «Guardar»".
QString describeObject(const QObject* object) {
    if (!object) return QStringLiteral("(nada)");
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty()) text += QStringLiteral(" ") + object->objectName();
    if (const auto* w = qobject_cast<const QWidget*>(object))
        if (!w->accessibleName().isEmpty())
            text += QStringLiteral(" «%1»").arg(w->accessibleName());
    return text;
}

QLocale qtTextsLocale(const QLocale& system) {
    // es_MX stays es_MX, while en_US becomes es_ES.
    if (system.language() == QLocale::Spanish) return system;
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

bool loadQtTexts(QTranslator& translator, const QLocale& locale) {
    // "qtbase_es_MX.qm", then "qtbase_es.qm": the most specific catalogue there is.
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

MurafelApplication::MurafelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    if (loadQtTexts(qtTexts_, qtTextsLocale(QLocale::system()))) installTranslator(&qtTexts_);
}

bool MurafelApplication::event(QEvent* event) {
    // Until setCommands has given a table, the event falls through to the base class.
    if (event->type() == QEvent::FileOpen && commands_) {
        auto* open = static_cast<QFileOpenEvent*>(event);
        const QUrl url = open->url().isValid() ? open->url() : QUrl::fromLocalFile(open->file());
        commands_->openUrls({url});
        return true;
    }
    return QApplication::event(event);
}

bool MurafelApplication::notify(QObject* receiver, QEvent* event) {
    // Qt's event loop does not support exceptions passing through it, so they end here; the false
    // below reports the event as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()), receiver);
    } catch (...) {
        failed(QStringLiteral("error desconocido"), receiver);
    }
    return false;
}

void MurafelApplication::failed(const QString& message, QObject* receiver) {
    // Made into text now, because the queued call runs later, when the receiver may already be
    // gone.
    const QString where = describeObject(receiver);
    std::fprintf(stderr, "Murafel se rompió: %s (en %s)\n", message.toUtf8().constData(),
                 where.toUtf8().constData());
    // Not from inside the handler that failed: the card replaces the widgets on its stack.
    if (onFailure_)
        QMetaObject::invokeMethod(
            this, [this, message, where] { onFailure_(message, where); }, Qt::QueuedConnection);
}

}  // namespace murafel
