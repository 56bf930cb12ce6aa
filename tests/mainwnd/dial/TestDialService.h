// A dial service over real engines for tests that show its panel: workers' hand-overs reach the
// UI thread through the given poster (Qt's event queue unless a test brings its mailbox).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "core/dial/CallHistory.h"
#include "core/dial/DialAdapters.h"
#include "core/dial/DialService.h"
#include "web/WebServerInterface.h"

inline UiPoster QtUiPoster() {
    return [](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        return true;
    };
}

struct TestDialService {
    TestDialService(SIP_Control& sip, MediaManager& media, LocalSetup& setup, PreferenceSetting* settings,
                    UiPoster post = QtUiPoster())
        : engines(sip, media, setup, WebServerInterface::GetInstance(), post) {
        DialServiceParts parts;
        parts.sip = &engines.sip;
        parts.media = &engines.media;
        parts.web = &engines.web;
        parts.timers = &engines.timers;
        parts.sounds = &engines.sounds;
        parts.notices = &engines.notices;
        parts.history = &GetCallHistory();
        parts.postToUi = std::move(post);
        parts.onUiThread = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
        parts.settings = settings;
        service = std::make_unique<DialService>(parts);
    }

    DialEngines engines;
    std::unique_ptr<DialService> service;
};
