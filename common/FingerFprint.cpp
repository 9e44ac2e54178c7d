// GLib's headers use names that Qt defines as macros ("signals"): they come first.
#include <fprint.h>

#include "FingerFprint.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vm {
namespace {
// libfprint finds sensors by iterating GLib's global default main context, which
// Qt's GLib event dispatcher would own on the GUI thread: the engine's thread
// could then never finish a search (or would run Qt's GUI sources). Qt therefore
// keeps to its own dispatcher in every program that links this engine; this runs
// before main() and so before the application object chooses its dispatcher.
const bool g_qtWithoutGlib = [] {
    // A QT_NO_GLIB that is already set is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    return true;
}();

bool guiThreadOwnsGlib()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // This is true when the application's thread runs Qt's GLib dispatcher, which can still happen
    // if the environment overrides QT_NO_GLIB. EngineStart then refuses to search for sensors.
    const QAbstractEventDispatcher *dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// This bounds how long the GUI thread blocks while the sensor opens or closes; a timeout reads as
// kNoSensor.
constexpr auto kDeviceWait = std::chrono::seconds(20);
constexpr guint kRetryAfterErrorMs = 1000;
// A match here is exact equality, so every match is reported with this score.
constexpr int kExactScore = 100;
// This is how many recent scans CacheIdentify can resolve by their token; an older token falls
// back to being read as a print.
constexpr int kRecentCaptures = 8;
constexpr int kGoodQuality = 0;
constexpr int kNoSensor = 1;

using PrintPtr = std::shared_ptr<FpPrint>;

PrintPtr adoptPrint(FpPrint *print)
{
    // The shared pointer owns one reference. A null print gets a deleter that skips the unref.
    return PrintPtr(print, [](FpPrint *p) {
        if (p)
            g_object_unref(p);
    });
}

// The extra reference leaves the caller's own reference untouched.
PrintPtr refPrint(FpPrint *print) { return adoptPrint(print ? FP_PRINT(g_object_ref(print)) : nullptr); }

QByteArray serialise(FpPrint *print)
{
    guchar *data = nullptr;
    gsize length = 0;
    // An empty array means there was no print or serialisation failed. The GLib buffer is copied
    // and then freed.
    if (!print || !fp_print_serialize(print, &data, &length, nullptr))
        return {};
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
    g_free(data);
    return bytes;
}

QString toText(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// libfprint 1.94 writes a print as "FP3" and a GVariant of kPrintVariant: kind,
// driver, device id, stored on the device, finger, user name, description, enrol
// day, a dictionary kept for later use and the driver's data. Its reader trusts
// what it is given: fewer than four bytes fail an assertion, a truncated variant
// reads as default values and ends in a GLib error, a wrong kind or data type in
// criticals. So a text reaches libfprint only when it is such a print whole.
constexpr char kPrintMagic[] = "FP3";
constexpr qsizetype kMagicSize = 3;
constexpr char kPrintVariant[] = "(issbymsmsia{sv}v)";
constexpr char kNbisData[] = "(a(aiaiai))";
constexpr gint32 kRawPrint = 1;    // the driver's own data
constexpr gint32 kNbisPrint = 2;   // minutiae of an image sensor
constexpr gsize kMaxMinutiae = 200;
constexpr gint32 kNoEnrolDay = G_MININT32;
constexpr gint32 kLastJulianDay = 3652059;   // 9999-12-31
// Far above any print a sensor makes (an image sensor's is some tens of kB), and
// keeps a damaged row from costing memory.
constexpr qsizetype kMaxPrintBytes = 1 << 20;

// What the engine needs to know of a print besides libfprint's object: only
// prints of one kind and, for driver data, of one data type can be compared.
struct PrintShape {
    gint32 kind = 0;
    QByteArray dataType;
};

// Each view's three arrays must have equal lengths of at most kMaxMinutiae. For example, arrays of
// 30, 30 and 29 entries fail.
bool minutiaeWhole(GVariant *data)
{
    g_autoptr(GVariant) views = g_variant_get_child_value(data, 0);
    const gsize count = g_variant_n_children(views);
    for (gsize i = 0; i < count; ++i) {
        g_autoptr(GVariant) view = g_variant_get_child_value(views, i);
        g_autoptr(GVariant) x = g_variant_get_child_value(view, 0);
        g_autoptr(GVariant) y = g_variant_get_child_value(view, 1);
        g_autoptr(GVariant) theta = g_variant_get_child_value(view, 2);
        const gsize rows = g_variant_n_children(x);
        if (rows > kMaxMinutiae || g_variant_n_children(y) != rows || g_variant_n_children(theta) != rows)
            return false;
    }
    return true;
}

std::optional<PrintShape> shapeOf(const QByteArray &bytes)
{
    // Anything not longer than the three magic bytes, over kMaxPrintBytes or with another prefix
    // is rejected before any parsing.
    if (bytes.size() <= kMagicSize || bytes.size() > kMaxPrintBytes || !bytes.startsWith(kPrintMagic))
        return std::nullopt;
    // GVariant reads aligned data only; libfprint copies the same way.
    const gsize size = gsize(bytes.size() - kMagicSize);
    gpointer copy = g_memdup2(bytes.constData() + kMagicSize, size);
    g_autoptr(GVariant) print =
        g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE(kPrintVariant), copy, size, FALSE, g_free, copy));
    // Normal form: every offset and size inside is consistent, nothing truncated
    // and nothing to be read as a default value.
    if (!g_variant_is_normal_form(print))
        return std::nullopt;
    gint32 kind = 0;
    const gchar *driver = nullptr;
    guint8 finger = 0;
    gint32 julian = 0;
    g_autoptr(GVariant) data = nullptr;
    // The &s formats borrow strings from the variant, which print keeps alive. Only kind, driver,
    // finger, enrol day and data are read.
    g_variant_get(print, "(i&s&sbymsmsi@a{sv}v)", &kind, &driver, nullptr, nullptr, &finger, nullptr, nullptr, &julian,
                  nullptr, &data);
    // An empty driver name, or a finger beyond FP_FINGER_LAST, is rejected.
    if (!driver || !*driver || finger > FP_FINGER_LAST)
        return std::nullopt;
    // The enrol day must be either the unset marker or a Julian day from 1 to kLastJulianDay.
    if (julian != kNoEnrolDay && (julian < 1 || julian > kLastJulianDay))
        return std::nullopt;
    PrintShape shape;
    shape.kind = kind;
    // Only the two known kinds pass. Minutiae prints must have the NBIS layout with consistent
    // views; driver prints record their inner data type for later comparison.
    if (kind == kNbisPrint) {
        if (!g_variant_is_of_type(data, G_VARIANT_TYPE(kNbisData)) || !minutiaeWhole(data))
            return std::nullopt;
    } else if (kind == kRawPrint) {
        // The writer boxes the driver's data once more.
        if (!g_variant_is_of_type(data, G_VARIANT_TYPE_VARIANT))
            return std::nullopt;
        g_autoptr(GVariant) inner = g_variant_get_variant(data);
        shape.dataType = QByteArray(g_variant_get_type_string(inner));
    } else {
        return std::nullopt;
    }
    return shape;
}

// A print read from its text with what the engine knows of it; no print when the
// text is not a whole print.
struct StoredPrint {
    PrintPtr print;
    PrintShape shape;
};

StoredPrint deserialise(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length bound is the base64 size of kMaxPrintBytes: four characters for every three
    // bytes, rounded up.
    if (trimmed.isEmpty() || trimmed.size() > (kMaxPrintBytes + 2) / 3 * 4)
        return {};
    // AbortOnBase64DecodingErrors makes any stray character fail the decoding instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &raw = *decoded;
    // The shape check runs first, so only a whole print reaches fp_print_deserialize.
    const std::optional<PrintShape> shape = shapeOf(raw);
    if (!shape)
        return {};
    GError *error = nullptr;
    FpPrint *print = fp_print_deserialize(reinterpret_cast<const guchar *>(raw.constData()), gsize(raw.size()), &error);
    if (error)
        g_error_free(error);
    if (!print)
        return {};
    return {adoptPrint(print), *shape};
}

// fp_print_equal compares driver data of two types with a critical.
bool samePrint(const StoredPrint &a, const StoredPrint &b)
{
    // Kind and data type are compared first, so fp_print_equal only sees prints of the same kind
    // and type.
    return a.print && b.print && a.shape.kind == b.shape.kind && a.shape.dataType == b.shape.dataType
           && fp_print_equal(a.print.get(), b.print.get());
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
    // A buffer shorter than width times height is rejected; for example, a 100 by 100 image needs
    // at least 10000 bytes.
    if (!data || width <= 0 || height <= 0 || length < gsize(width) * gsize(height))
        return {};
    // A QImage built over external data does not own it; copy() makes the image independent of the
    // print's buffer.
    return QImage(data, width, height, width, QImage::Format_Grayscale8).copy();
}

enum class Op { None, Enrol, Identify, Close };
} // namespace

// Holds three groups of state. The GUI thread alone touches the first group. Fields under mutex
// carry requests to the worker. The worker alone touches the last group while it runs the GLib
// loop. The GUI records what it wants and calls schedulePump, and the worker's pump starts,
// cancels or keeps operations to match. Results return through toGui as calls queued on receiver.
struct FingerFprint::Impl {
    explicit Impl(FingerFprint &engine) : q(engine) {}

    FingerFprint &q;
    QObject receiver;   // lives on the creating thread; worker results are queued to it

    // GUI-thread state.
    bool active = false;
    bool enrolling = false;
    bool capturing = false;
    // samplesDue counts the samples still needed; stages is the sensor's enrol stage count, 0
    // until a device has opened.
    int samplesDue = 0;
    int stages = 0;
    // These are the generations of the GUI's own latest requests. A result tagged with another
    // generation belongs to an older request and is dropped.
    quint64 myEnrolGen = 0;
    quint64 myCaptureGen = 0;
    QString result;
    int nextHandle = 1;
    struct Capture {
        QString token;
        PrintPtr match;
    };
    // Recent scans, newest last: each token with the gallery print the sensor matched, or null
    // when it matched none.
    QList<Capture> recent;
    quint64 captureSeq = 0;

    // Shared between the GUI thread and the worker.
    std::mutex mutex;
    bool wantEnrol = false;
    bool wantCapture = false;
    bool wantClose = false;
    quint64 enrolGen = 0;
    quint64 captureGen = 0;
    // galleryVersion rises on every cache change, so an identify running on an outdated gallery is
    // cancelled and restarted.
    quint64 galleryVersion = 0;
    // Maps handle to index to print. The ordered maps make CacheIdentify return the lowest
    // matching index of a cache.
    std::map<int, std::map<int, StoredPrint>> caches;
    // Keeps at most one pump source pending at a time.
    std::atomic<bool> pumpQueued{false};
    // Texts already reported as unusable, so that a poll adding them again stays quiet.
    QSet<size_t> reportedTexts;

    // Worker-thread state.
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::thread thread;
    FpContext *fpContext = nullptr;
    FpDevice *device = nullptr;
    bool deviceOpen = false;
    Op running = Op::None;
    GCancellable *cancel = nullptr;
    // The generation and gallery version the running operation was started with, compared by
    // obsolete.
    quint64 opGen = 0;
    quint64 opGallery = 0;
    bool waitingAfterError = false;
    // The type of the data the sensor's own prints carry (driver data only), once
    // it has made one.
    QByteArray sensorDataType;
    // Set while a close is pending, and fulfilled once the device has closed.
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
        // The device and context are released on the worker inside the loop before it quits. join
        // then waits for g_main_loop_run to return.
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

    // Queued to receiver, so fn runs later on the thread that created the engine and never inside
    // the calling method.
    void toGui(std::function<void()> fn) { QMetaObject::invokeMethod(&receiver, std::move(fn), Qt::QueuedConnection); }

    void schedulePump()
    {
        // Without a thread there is no loop to pump. The exchange collapses concurrent requests
        // into one pending pump.
        if (!thread.joinable() || pumpQueued.exchange(true))
            return;
        runOnWorker([this] {
            // The flag is cleared before pumping, so a request arriving during the pump queues
            // another one.
            pumpQueued = false;
            pump();
        });
    }

    // --- worker: one operation at a time, chosen from what the GUI wants -----
    bool obsolete()
    {
        // An enrolment is stale when it is no longer wanted or has been requested again. An
        // identify is also stale when an enrolment is wanted, capture is off, a cancel raised the
        // generation or the caches changed.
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
        // Nothing starts without an open device, or during the pause after an error; the pause
        // timer pumps again when it ends.
        if (!device || !deviceOpen || waitingAfterError)
            return;
        if (running != Op::None) {
            // A close is never cancelled. Other operations are cancelled when obsolete, and their
            // finish callbacks pump again to start whatever is wanted now.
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
        // Priority is close, then enrol, then identify. Identify also needs a sensor with the
        // identify feature; otherwise nothing runs.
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
        // While this flag is set, pump starts nothing; the one-shot source clears it and pumps
        // after kRetryAfterErrorMs.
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
        // g_autoptr drops this function's reference; the attached context keeps the source until
        // it fires once.
        g_source_attach(source, context);
    }

    void openDevice(std::shared_ptr<std::promise<int>> opened)
    {
        // An already open device reports success without being touched.
        if (device && deviceOpen) {
            opened->set_value(0);
            return;
        }
        if (!fpContext)
            fpContext = fp_context_new();
        if (!device) {
            // Only the first sensor found is used. The engine pointer is stored on the device
            // object so the static callbacks can find the engine.
            GPtrArray *devices = fp_context_get_devices(fpContext);
            if (!devices || devices->len == 0) {
                opened->set_value(kNoSensor);
                return;
            }
            device = FP_DEVICE(g_object_ref(g_ptr_array_index(devices, 0)));
            g_object_set_data(G_OBJECT(device), "vm-engine", this);
        }
        stages = fp_device_get_nr_enroll_stages(device);
        // The promise passes through the callback as a heap shared_ptr; the callback takes
        // ownership of it and deletes it.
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
                           // A failed open drops the device, so the next EngineStart searches for
                           // sensors again.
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
                            // The close result is ignored: the flags are reset and a waiting
                            // EngineStop is released either way.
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
                // Stages still due, never below 0. For example, 5 stages with 2 completed gives 3.
                const int due = qMax(0, fp_device_get_nr_enroll_stages(dev) - completed);
                const QImage image = imageOf(print);
                // opGen is read on the worker, tagging the progress with the enrolment it belongs
                // to.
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
                const QByteArray bytes = serialise(print);
                // A finished enrolment also teaches the data type of the sensor's own prints.
                self->learnDataType(bytes);
                const QString text = bytes.isEmpty() ? QString() : toText(bytes);
                const quint64 gen = self->opGen;
                if (print)
                    g_object_unref(print);
                if (error)
                    g_error_free(error);
                self->finishOp();
                // A cancelled enrolment reports nothing. Otherwise the request is closed only if
                // no newer enrolment was asked for meanwhile. The GUI then receives success with
                // the text, or failure.
                if (!cancelled) {
                    {
                        std::lock_guard lock(self->mutex);
                        if (self->enrolGen == gen)
                            self->wantEnrol = false;
                    }
                    const bool ok = !text.isEmpty();
                    self->toGui([self, gen, ok, text, removed] { self->enrolDone(gen, ok, text, removed); });
                }
                // The operation slot is free again, so pump starts whatever is wanted now.
                self->pump();
            },
            nullptr);
    }

    void startIdentify()
    {
        running = Op::Identify;
        cancel = g_cancellable_new();
        // The gallery holds its own references to the prints; the finish callback frees the array.
        GPtrArray *gallery = g_ptr_array_new_with_free_func(g_object_unref);
        {
            std::lock_guard lock(mutex);
            const QByteArray dataType = galleryDataType();
            for (const auto &[handle, cache] : caches)
                for (const auto &[index, stored] : cache)
                    if (fitsSensor(stored, dataType))
                        g_ptr_array_add(gallery, g_object_ref(stored.print.get()));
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
                    // adoptPrint takes over the match reference from identify_finish; on an error
                    // the match is released further down instead.
                    const PrintPtr matched = adoptPrint(match);
                    const QByteArray bytes = serialise(scan);
                    self->learnDataType(bytes);
                    // The serialised scan becomes the token that OnCapture hands out.
                    const QString token = bytes.isEmpty() ? QString() : toText(bytes);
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

    // A sensor compares the gallery with its scan through fp_print_equal, and a
    // driver reads only its own kind of print: prints of another driver or
    // sensor, or with data of another type, stay out of the gallery.
    bool fitsSensor(const StoredPrint &stored, const QByteArray &dataType) const
    {
        if (!stored.print || !fp_print_compatible(stored.print.get(), device))
            return false;
        // Minutiae prints need only be compatible; driver prints must also carry the expected data
        // type.
        return stored.shape.kind != kRawPrint || stored.shape.dataType == dataType;
    }

    // Before the sensor has made a print, the type most of the cached prints carry.
    QByteArray galleryDataType() const
    {
        if (!sensorDataType.isEmpty())
            return sensorDataType;
        // Counts each data type among compatible driver prints, keeping the first type to reach
        // the highest count. For example, types A, B, B give B, and A, B gives A.
        QHash<QByteArray, int> counts;
        QByteArray best;
        for (const auto &[handle, cache] : caches)
            for (const auto &[index, stored] : cache)
                if (stored.print && stored.shape.kind == kRawPrint
                    && fp_print_compatible(stored.print.get(), device)
                    && ++counts[stored.shape.dataType] > counts.value(best))
                    best = stored.shape.dataType;
        return best;
    }

    void learnDataType(const QByteArray &bytes)
    {
        const std::optional<PrintShape> shape = shapeOf(bytes);
        // Only driver prints carry a data type, so a minutiae scan leaves sensorDataType as it is.
        if (shape && shape->kind == kRawPrint)
            sensorDataType = shape->dataType;
    }

    // --- GUI thread: results ------------------------------------------------
    void enrolProgress(quint64 gen, int due, const QImage &image)
    {
        // Progress from another or a finished enrolment is ignored.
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
        // A removed sensor is noted even when the result itself is stale.
        if (removed)
            active = false;
        if (!enrolling || gen != myEnrolGen)
            return;
        enrolling = false;
        samplesDue = 0;
        if (ok)
            result = text;
        // On failure, the last successful result stays and the handler receives empty text.
        q.fireEnroll(ok, ok ? text : QString());
    }

    void captureDone(quint64 gen, QString token, const PrintPtr &match, const QImage &image)
    {
        // Scans that arrive after capture stopped, during an enrolment or from before a cancel are
        // dropped.
        if (!capturing || enrolling || gen != myCaptureGen)
            return;
        if (token.isEmpty())
            token = QStringLiteral("fprint-scan-%1").arg(++captureSeq);
        recent.append({token, match});
        // Only the last kRecentCaptures scans are kept.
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
        // If the sensor does not answer within kDeviceWait, the wait ends with kNoSensor.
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
    // Stopping comes before stopThread so that the device closes through the loop while the loop
    // still runs.
    EngineStop();
    d->stopThread();
}

bool FingerFprint::Active() const { return d->active; }
bool FingerFprint::IsRegister() const { return d->enrolling; }
int FingerFprint::EnrollIndex() const { return d->enrolling ? d->samplesDue : 0; }

int FingerFprint::EngineStart()
{
    // A running engine is not opened a second time.
    if (d->active)
        return 0;
    if (guiThreadOwnsGlib()) {
        qWarning("fingerprint engine: the GUI thread runs GLib's default context, libfprint cannot search for sensors");
        return kNoSensor;
    }
    d->startThread();
    auto opened = std::make_shared<std::promise<int>>();
    Impl *impl = d.get();
    // The device opens on the worker while the GUI thread blocks in waitFor for at most
    // kDeviceWait.
    d->runOnWorker([impl, opened] { impl->openDevice(opened); });
    const int rc = d->waitFor(opened);
    d->active = rc == 0;
    // The pump starts any enrolment or capture that was requested before the engine started.
    if (d->active)
        d->schedulePump();
    return rc;
}

void FingerFprint::EngineStop()
{
    d->enrolling = false;
    d->capturing = false;
    // Without a worker thread there is no device to close.
    if (!d->thread.joinable())
        return;
    auto closed = std::make_shared<std::promise<int>>();
    Impl *impl = d.get();
    {
        std::lock_guard lock(d->mutex);
        d->wantEnrol = false;
        d->wantCapture = false;
    }
    // The worker checks the device itself: if it is not open, the wait ends at once. Otherwise
    // wantClose makes pump cancel the running operation, and its finish callback then starts the
    // close.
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
    // Handles start at 1 and only grow, so 0 never names a cache. nextHandle is GUI-thread state
    // and needs no lock.
    const int handle = d->nextHandle++;
    std::lock_guard lock(d->mutex);
    // operator[] inserts an empty cache under the new handle.
    d->caches[handle];
    return handle;
}

void FingerFprint::CacheFree(int handle)
{
    {
        std::lock_guard lock(d->mutex);
        // An unknown handle changes nothing and does not pump.
        if (d->caches.erase(handle) == 0)
            return;
        ++d->galleryVersion;
    }
    d->schedulePump();
}

int FingerFprint::CacheAddTemplate(int handle, int index, const QString &templateText)
{
    StoredPrint stored = deserialise(templateText);
    const bool usable = bool(stored.print);
    {
        std::lock_guard lock(d->mutex);
        const auto cache = d->caches.find(handle);
        if (cache == d->caches.end())
            return 0;
        // An unusable text still takes its index, so that no later index moves.
        cache->second[index] = std::move(stored);
        ++d->galleryVersion;
        // Each unusable text is warned about once, keyed by the hash of the text.
        if (!usable && !d->reportedTexts.contains(qHash(templateText))) {
            d->reportedTexts.insert(qHash(templateText));
            qWarning("fingerprint engine: template %d (%lld characters) is no whole print and never matches", index,
                     static_cast<long long>(templateText.size()));
        }
    }
    d->schedulePump();
    return usable ? 1 : 0;
}

int FingerFprint::CacheIdentify(int handle, const QString &capturedTemplate, int &score, int &processed)
{
    // processed counts the entries compared, including on the early returns below.
    processed = 0;
    std::lock_guard lock(d->mutex);
    const auto cache = d->caches.find(handle);
    if (cache == d->caches.end() || capturedTemplate.isEmpty())
        return -1;
    const auto matchIn = [&](const std::function<bool(const StoredPrint &)> &equal) {
        for (const auto &[index, stored] : cache->second) {
            ++processed;
            // A threshold above kExactScore lets no entry match.
            if (stored.print && equal(stored) && kExactScore >= score) {
                score = kExactScore;
                return index;
            }
        }
        return -1;
    };
    // A token from a recent scan is resolved through the print the sensor matched, newest scan
    // first. A scan that matched nothing counts the whole cache as compared and fails.
    for (auto it = d->recent.crbegin(); it != d->recent.crend(); ++it) {
        if (it->token != capturedTemplate)
            continue;
        if (!it->match) {
            processed = int(cache->second.size());
            return -1;
        }
        FpPrint *const matched = it->match.get();
        // Compares object identity: the gallery shared the cache's own print objects, so the entry
        // holding the matched object is the one found.
        return matchIn([matched](const StoredPrint &p) { return p.print.get() == matched; });
    }
    // Any other text is read as a print and compared by value with each entry.
    const StoredPrint probe = deserialise(capturedTemplate);
    if (!probe.print)
        return -1;
    return matchIn([&probe](const StoredPrint &p) { return samePrint(p, probe); });
}

void FingerFprint::EnrolStart()
{
    d->enrolling = true;
    // Uses the sensor's stage count when known, and EnrollCount otherwise.
    d->samplesDue = d->stages > 0 ? d->stages : EnrollCount();
    {
        std::lock_guard lock(d->mutex);
        d->wantEnrol = true;
        // A new generation makes any result of an earlier enrolment stale.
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
    // Any version other than kFingerEngineVersion yields empty text.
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
    // Cancelling works only while capturing. A new generation makes the identify in flight
    // obsolete, pump cancels it and starts a fresh one, and any late scan is ignored.
    if (!d->capturing)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->myCaptureGen = ++d->captureGen;
    }
    d->schedulePump();
}

} // namespace vm
