// GLib's headers use names that Qt defines as macros ("signals"): they come first.
#include <fprint.h>

#include "FingerFprint.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vm {
namespace {
// libfprint finds sensors by iterating GLib's global default main context, which
// Qt's GLib event dispatcher would own on the GUI thread: the engine's thread
// could then never finish a search (or would run Qt's GUI sources). Qt therefore
// keeps to its own dispatcher in every program that links this engine; this runs
// before main() and so before the application object chooses its dispatcher.
const bool g_qtWithoutGlib = [] {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    return true;
}();

bool guiThreadOwnsGlib()
{
    const QCoreApplication *app = QCoreApplication::instance();
    const QAbstractEventDispatcher *dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

constexpr auto kDeviceWait = std::chrono::seconds(20);
constexpr guint kRetryAfterErrorMs = 1000;
constexpr int kExactScore = 100;
constexpr int kRecentCaptures = 8;
constexpr int kGoodQuality = 0;
constexpr int kNoSensor = 1;

using PrintPtr = std::shared_ptr<FpPrint>;

PrintPtr adoptPrint(FpPrint *print)
{
    return PrintPtr(print, [](FpPrint *p) {
        if (p)
            g_object_unref(p);
    });
}

PrintPtr refPrint(FpPrint *print) { return adoptPrint(print ? FP_PRINT(g_object_ref(print)) : nullptr); }

QString serialise(FpPrint *print)
{
    guchar *data = nullptr;
    gsize length = 0;
    if (!print || !fp_print_serialize(print, &data, &length, nullptr))
        return {};
    const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), qsizetype(length)).toBase64());
    g_free(data);
    return text;
}

PrintPtr deserialise(const QString &text)
{
    const QByteArray raw = QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (raw.isEmpty())
        return {};
    GError *error = nullptr;
    FpPrint *print = fp_print_deserialize(reinterpret_cast<const guchar *>(raw.constData()), gsize(raw.size()), &error);
    if (error)
        g_error_free(error);
    return adoptPrint(print);
}

QImage imageOf(FpPrint *print)
{
    FpImage *image = print ? fp_print_get_image(print) : nullptr;
    if (!image)
        return {};
    gsize length = 0;
    const guchar *data = fp_image_get_data(image, &length);
    const int width = int(fp_image_get_width(image));
    const int height = int(fp_image_get_height(image));
    if (!data || width <= 0 || height <= 0 || length < gsize(width) * gsize(height))
        return {};
    return QImage(data, width, height, width, QImage::Format_Grayscale8).copy();
}

enum class Op { None, Enrol, Identify, Close };
} // namespace

struct FingerFprint::Impl {
    explicit Impl(FingerFprint &engine) : q(engine) {}

    FingerFprint &q;
    QObject receiver;   // lives on the creating thread; worker results are queued to it

    // GUI-thread state.
    bool active = false;
    bool enrolling = false;
    bool capturing = false;
    int samplesDue = 0;
    int stages = 0;
    quint64 myEnrolGen = 0;
    quint64 myCaptureGen = 0;
    QString result;
    int nextHandle = 1;
    struct Capture {
        QString token;
        PrintPtr match;
    };
    QList<Capture> recent;
    quint64 captureSeq = 0;

    // Shared between the GUI thread and the worker.
    std::mutex mutex;
    bool wantEnrol = false;
    bool wantCapture = false;
    bool wantClose = false;
    quint64 enrolGen = 0;
    quint64 captureGen = 0;
    quint64 galleryVersion = 0;
    std::map<int, std::map<int, PrintPtr>> caches;
    std::atomic<bool> pumpQueued{false};

    // Worker-thread state.
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::thread thread;
    FpContext *fpContext = nullptr;
    FpDevice *device = nullptr;
    bool deviceOpen = false;
    Op running = Op::None;
    GCancellable *cancel = nullptr;
    quint64 opGen = 0;
    quint64 opGallery = 0;
    bool waitingAfterError = false;
    std::shared_ptr<std::promise<int>> closed;

    // --- plumbing ---------------------------------------------------------
    void startThread()
    {
        if (thread.joinable())
            return;
        // The global default context: see g_qtWithoutGlib. One engine runs it at a time.
        context = g_main_context_ref(g_main_context_default());
        loop = g_main_loop_new(context, FALSE);
        thread = std::thread([this] { g_main_loop_run(loop); });
    }

    void stopThread()
    {
        if (!thread.joinable())
            return;
        runOnWorker([this] {
            if (device)
                g_object_unref(device);
            device = nullptr;
            if (fpContext)
                g_object_unref(fpContext);
            fpContext = nullptr;
            g_main_loop_quit(loop);
        });
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
        loop = nullptr;
        context = nullptr;
    }

    // Always through a source of the loop, never run on the calling thread (which
    // g_main_context_invoke would do while the loop does not own the context yet).
    void runOnWorker(std::function<void()> fn)
    {
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }

    void toGui(std::function<void()> fn) { QMetaObject::invokeMethod(&receiver, std::move(fn), Qt::QueuedConnection); }

    void schedulePump()
    {
        if (!thread.joinable() || pumpQueued.exchange(true))
            return;
        runOnWorker([this] {
            pumpQueued = false;
            pump();
        });
    }

    // --- worker: one operation at a time, chosen from what the GUI wants -----
    bool obsolete()
    {
        std::lock_guard lock(mutex);
        if (wantClose)
            return true;
        if (running == Op::Enrol)
            return !wantEnrol || enrolGen != opGen;
        if (running == Op::Identify)
            return wantEnrol || !wantCapture || captureGen != opGen || galleryVersion != opGallery;
        return false;
    }

    void pump()
    {
        if (!device || !deviceOpen || waitingAfterError)
            return;
        if (running != Op::None) {
            if (running != Op::Close && cancel && obsolete())
                g_cancellable_cancel(cancel);
            return;
        }
        bool close, enrol, capture;
        {
            std::lock_guard lock(mutex);
            close = wantClose;
            enrol = wantEnrol;
            capture = wantCapture;
            opGen = enrol ? enrolGen : captureGen;
            opGallery = galleryVersion;
        }
        if (close)
            startClose();
        else if (enrol)
            startEnrol();
        else if (capture && fp_device_has_feature(device, FP_DEVICE_FEATURE_IDENTIFY))
            startIdentify();
    }

    void finishOp()
    {
        running = Op::None;
        g_clear_object(&cancel);
    }

    void pauseAfterError()
    {
        waitingAfterError = true;
        g_autoptr(GSource) source = g_timeout_source_new(kRetryAfterErrorMs);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto *self = static_cast<Impl *>(data);
                self->waitingAfterError = false;
                self->pump();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(source, context);
    }

    void openDevice(std::shared_ptr<std::promise<int>> opened)
    {
        if (device && deviceOpen) {
            opened->set_value(0);
            return;
        }
        if (!fpContext)
            fpContext = fp_context_new();
        if (!device) {
            GPtrArray *devices = fp_context_get_devices(fpContext);
            if (!devices || devices->len == 0) {
                opened->set_value(kNoSensor);
                return;
            }
            device = FP_DEVICE(g_object_ref(g_ptr_array_index(devices, 0)));
            g_object_set_data(G_OBJECT(device), "vm-engine", this);
        }
        stages = fp_device_get_nr_enroll_stages(device);
        auto *holder = new std::shared_ptr<std::promise<int>>(std::move(opened));
        fp_device_open(device, nullptr,
                       [](GObject *source, GAsyncResult *res, gpointer data) {
                           std::unique_ptr<std::shared_ptr<std::promise<int>>> promise(
                               static_cast<std::shared_ptr<std::promise<int>> *>(data));
                           auto *self = static_cast<Impl *>(g_object_get_data(source, "vm-engine"));
                           GError *error = nullptr;
                           const bool ok = fp_device_open_finish(FP_DEVICE(source), res, &error);
                           if (error)
                               g_error_free(error);
                           self->deviceOpen = ok;
                           if (!ok)
                               g_clear_object(&self->device);
                           (*promise)->set_value(ok ? 0 : kNoSensor);
                       },
                       holder);
    }

    void startClose()
    {
        running = Op::Close;
        fp_device_close(device, nullptr,
                        [](GObject *source, GAsyncResult *res, gpointer) {
                            auto *self = static_cast<Impl *>(g_object_get_data(source, "vm-engine"));
                            fp_device_close_finish(FP_DEVICE(source), res, nullptr);
                            self->running = Op::None;
                            self->deviceOpen = false;
                            {
                                std::lock_guard lock(self->mutex);
                                self->wantClose = false;
                            }
                            if (self->closed)
                                self->closed->set_value(0);
                            self->closed.reset();
                        },
                        nullptr);
    }

    void startEnrol()
    {
        running = Op::Enrol;
        cancel = g_cancellable_new();
        FpPrint *templ = fp_print_new(device);
        fp_device_enroll(
            device, templ, cancel,
            [](FpDevice *dev, gint completed, FpPrint *print, gpointer, GError *) {
                auto *self = static_cast<Impl *>(g_object_get_data(G_OBJECT(dev), "vm-engine"));
                const int due = qMax(0, fp_device_get_nr_enroll_stages(dev) - completed);
                const QImage image = imageOf(print);
                const quint64 gen = self->opGen;
                self->toGui([self, gen, due, image] { self->enrolProgress(gen, due, image); });
            },
            nullptr, nullptr,
            [](GObject *source, GAsyncResult *res, gpointer) {
                auto *self = static_cast<Impl *>(g_object_get_data(source, "vm-engine"));
                GError *error = nullptr;
                FpPrint *print = fp_device_enroll_finish(FP_DEVICE(source), res, &error);
                const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                const bool removed = error && g_error_matches(error, FP_DEVICE_ERROR, FP_DEVICE_ERROR_REMOVED);
                const QString text = serialise(print);
                const quint64 gen = self->opGen;
                if (print)
                    g_object_unref(print);
                if (error)
                    g_error_free(error);
                self->finishOp();
                if (!cancelled) {
                    {
                        std::lock_guard lock(self->mutex);
                        if (self->enrolGen == gen)
                            self->wantEnrol = false;
                    }
                    const bool ok = !text.isEmpty();
                    self->toGui([self, gen, ok, text, removed] { self->enrolDone(gen, ok, text, removed); });
                }
                self->pump();
            },
            nullptr);
    }

    void startIdentify()
    {
        running = Op::Identify;
        cancel = g_cancellable_new();
        GPtrArray *gallery = g_ptr_array_new_with_free_func(g_object_unref);
        {
            std::lock_guard lock(mutex);
            for (const auto &[handle, cache] : caches)
                for (const auto &[index, print] : cache)
                    if (print)
                        g_ptr_array_add(gallery, g_object_ref(print.get()));
        }
        fp_device_identify(
            device, gallery, cancel, nullptr, nullptr, nullptr,
            [](GObject *source, GAsyncResult *res, gpointer data) {
                auto *self = static_cast<Impl *>(g_object_get_data(source, "vm-engine"));
                g_ptr_array_unref(static_cast<GPtrArray *>(data));
                FpPrint *match = nullptr;
                FpPrint *scan = nullptr;
                GError *error = nullptr;
                fp_device_identify_finish(FP_DEVICE(source), res, &match, &scan, &error);
                const quint64 gen = self->opGen;
                self->finishOp();
                if (!error) {
                    const PrintPtr matched = adoptPrint(match);
                    const QString token = serialise(scan);
                    const QImage image = imageOf(scan);
                    self->toGui([self, gen, matched, token, image] { self->captureDone(gen, token, matched, image); });
                } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                           && error->domain != FP_DEVICE_RETRY) {
                    if (g_error_matches(error, FP_DEVICE_ERROR, FP_DEVICE_ERROR_REMOVED))
                        self->toGui([self] { self->active = false; });
                    // A sensor that fails at once would otherwise be asked again in a tight loop.
                    self->pauseAfterError();
                }
                if (match && error)
                    g_object_unref(match);
                if (scan)
                    g_object_unref(scan);
                if (error)
                    g_error_free(error);
                self->pump();
            },
            gallery);
    }

    // --- GUI thread: results ------------------------------------------------
    void enrolProgress(quint64 gen, int due, const QImage &image)
    {
        if (!enrolling || gen != myEnrolGen)
            return;
        samplesDue = due;
        q.fireFeatureInfo(kGoodQuality);
        if (!image.isNull()) {
            q.setImage(image);
            q.fireImageReceived(true);
        }
    }

    void enrolDone(quint64 gen, bool ok, const QString &text, bool removed)
    {
        if (removed)
            active = false;
        if (!enrolling || gen != myEnrolGen)
            return;
        enrolling = false;
        samplesDue = 0;
        if (ok)
            result = text;
        q.fireEnroll(ok, ok ? text : QString());
    }

    void captureDone(quint64 gen, QString token, const PrintPtr &match, const QImage &image)
    {
        if (!capturing || enrolling || gen != myCaptureGen)
            return;
        if (token.isEmpty())
            token = QStringLiteral("fprint-scan-%1").arg(++captureSeq);
        recent.append({token, match});
        while (recent.size() > kRecentCaptures)
            recent.removeFirst();
        q.fireFeatureInfo(kGoodQuality);
        if (!image.isNull()) {
            q.setImage(image);
            q.fireImageReceived(true);
        }
        q.fireCapture(true, token);
    }

    int waitFor(const std::shared_ptr<std::promise<int>> &promise)
    {
        std::future<int> future = promise->get_future();
        if (future.wait_for(kDeviceWait) != std::future_status::ready)
            return kNoSensor;
        return future.get();
    }
};

FingerFprint::FingerFprint()
    : d(std::make_unique<Impl>(*this))
{
}

FingerFprint::~FingerFprint()
{
    EngineStop();
    d->stopThread();
}

bool FingerFprint::Active() const { return d->active; }
bool FingerFprint::IsRegister() const { return d->enrolling; }
int FingerFprint::EnrollIndex() const { return d->enrolling ? d->samplesDue : 0; }

int FingerFprint::EngineStart()
{
    if (d->active)
        return 0;
    if (guiThreadOwnsGlib()) {
        qWarning("fingerprint engine: the GUI thread runs GLib's default context, libfprint cannot search for sensors");
        return kNoSensor;
    }
    d->startThread();
    auto opened = std::make_shared<std::promise<int>>();
    Impl *impl = d.get();
    d->runOnWorker([impl, opened] { impl->openDevice(opened); });
    const int rc = d->waitFor(opened);
    d->active = rc == 0;
    if (d->active)
        d->schedulePump();
    return rc;
}

void FingerFprint::EngineStop()
{
    d->enrolling = false;
    d->capturing = false;
    if (!d->thread.joinable())
        return;
    auto closed = std::make_shared<std::promise<int>>();
    Impl *impl = d.get();
    {
        std::lock_guard lock(d->mutex);
        d->wantEnrol = false;
        d->wantCapture = false;
    }
    d->runOnWorker([impl, closed] {
        if (!impl->device || !impl->deviceOpen) {
            closed->set_value(0);
            return;
        }
        {
            std::lock_guard lock(impl->mutex);
            impl->wantClose = true;
        }
        impl->closed = closed;
        impl->pump();
    });
    d->waitFor(closed);
    d->active = false;
}

int FingerFprint::CacheCreate()
{
    const int handle = d->nextHandle++;
    std::lock_guard lock(d->mutex);
    d->caches[handle];
    return handle;
}

void FingerFprint::CacheFree(int handle)
{
    {
        std::lock_guard lock(d->mutex);
        if (d->caches.erase(handle) == 0)
            return;
        ++d->galleryVersion;
    }
    d->schedulePump();
}

int FingerFprint::CacheAddTemplate(int handle, int index, const QString &templateText)
{
    PrintPtr print = deserialise(templateText);
    {
        std::lock_guard lock(d->mutex);
        const auto cache = d->caches.find(handle);
        if (cache == d->caches.end())
            return 0;
        // An unreadable text still takes its index, so that no later index moves.
        cache->second[index] = print;
        ++d->galleryVersion;
    }
    d->schedulePump();
    return print ? 1 : 0;
}

int FingerFprint::CacheIdentify(int handle, const QString &capturedTemplate, int &score, int &processed)
{
    processed = 0;
    std::lock_guard lock(d->mutex);
    const auto cache = d->caches.find(handle);
    if (cache == d->caches.end() || capturedTemplate.isEmpty())
        return -1;
    const auto matchIn = [&](const std::function<bool(FpPrint *)> &equal) {
        for (const auto &[index, print] : cache->second) {
            ++processed;
            if (print && equal(print.get()) && kExactScore >= score) {
                score = kExactScore;
                return index;
            }
        }
        return -1;
    };
    for (auto it = d->recent.crbegin(); it != d->recent.crend(); ++it) {
        if (it->token != capturedTemplate)
            continue;
        if (!it->match) {
            processed = int(cache->second.size());
            return -1;
        }
        FpPrint *const matched = it->match.get();
        return matchIn([matched](FpPrint *p) { return p == matched; });
    }
    const PrintPtr probe = deserialise(capturedTemplate);
    if (!probe)
        return -1;
    return matchIn([&probe](FpPrint *p) { return fp_print_equal(p, probe.get()); });
}

void FingerFprint::EnrolStart()
{
    d->enrolling = true;
    d->samplesDue = d->stages > 0 ? d->stages : EnrollCount();
    {
        std::lock_guard lock(d->mutex);
        d->wantEnrol = true;
        d->myEnrolGen = ++d->enrolGen;
    }
    d->schedulePump();
}

void FingerFprint::EnrolAbort()
{
    d->enrolling = false;
    {
        std::lock_guard lock(d->mutex);
        d->wantEnrol = false;
    }
    d->schedulePump();
}

QString FingerFprint::EnrolResultText(const QString &version) const
{
    return version == kFingerEngineVersion ? d->result : QString();
}

void FingerFprint::CaptureStart()
{
    d->capturing = true;
    {
        std::lock_guard lock(d->mutex);
        d->wantCapture = true;
        d->myCaptureGen = ++d->captureGen;
    }
    d->schedulePump();
}

void FingerFprint::CaptureCancel()
{
    if (!d->capturing)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->myCaptureGen = ++d->captureGen;
    }
    d->schedulePump();
}

} // namespace vm
