// The peak resident memory of making a video's poster, next to a reference
// child that loads the media module and reads the same video's headers but
// decodes no frame (see MemoryChildren.h): an 8,192² H.264 file and a
// 16,000² MJPEG one, each at the poster sizes the editor asks for. Also how
// long a damaged video holds its worker before it gives no poster. The
// videos are made with ffmpeg when the benchmark starts.
#include "MemoryChildren.h"

#include "app/Editor/MediaImages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

std::map<QString, Figures> g_figures;
QList<double> g_damagedSeconds;

// Prints the peak resident KiB and the milliseconds the poster took; fails
// when a whole video gives none.
int posterChild(const QString& video, int bucket, bool damaged)
{
    QElapsedTimer clock;
    clock.start();
    const QImage poster = MediaImages::posterImage(video, bucket);
    const qint64 took = clock.elapsed();
    if (poster.isNull() != damaged)
        return 3;
    std::printf("%ld %lld\n", statusKiB("VmHWM:"), took);
    return 0;
}

// All but the decoding: the module loaded and the headers read.
int probeChild(const QString& video)
{
    if (!MediaImages::ratio(video, MediaType::video))
        return 3;
    std::printf("%ld 0\n", statusKiB("VmHWM:"));
    return 0;
}

class Videos {
public:
    Videos()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
        // Made from zeros read as the frame itself: no picture is drawn first.
        m_made = !ffmpeg.isEmpty()
            && make(ffmpeg, {u"-pix_fmt"_s, u"yuv420p"_s, u"-s"_s, u"8192x8192"_s}, {u"-c:v"_s, u"libx264"_s},
                h264())
            && make(ffmpeg, {u"-pix_fmt"_s, u"yuvj420p"_s, u"-s"_s, u"16000x16000"_s},
                {u"-c:v"_s, u"mjpeg"_s}, mjpeg())
            && damage(h264(), damaged());
    }
    bool made() const { return m_made; }
    QString h264() const { return m_dir.filePath(u"8192.mp4"_s); }
    QString mjpeg() const { return m_dir.filePath(u"16000.avi"_s); }
    QString damaged() const { return m_dir.filePath(u"damaged.mp4"_s); }

private:
    static bool make(
        const QString& ffmpeg, const QStringList& input, const QStringList& codec, const QString& to)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(ffmpeg,
            QStringList {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"rawvideo"_s} + input
                + QStringList {u"-r"_s, u"1"_s, u"-i"_s, u"/dev/zero"_s, u"-frames:v"_s, u"1"_s} + codec
                + QStringList {to});
        return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }
    // Every frame spoilt; the headers and the index of frames left whole.
    static bool damage(const QString& from, const QString& to)
    {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = source.readAll();
        const qsizetype data = bytes.indexOf("mdat");
        if (data < 4)
            return false;
        const qsizetype end = std::min<qsizetype>(
            bytes.size(), data - 4 + qFromBigEndian<quint32>(bytes.constData() + data - 4));
        std::fill(bytes.begin() + data + 4, bytes.begin() + end, char(0xff));
        QFile target(to);
        return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    bool m_made = false;
};

const Videos& videos()
{
    static const Videos made;
    return made;
}

void measure(benchmark::State& state, const QString& name, const QString& video)
{
    if (!videos().made()) {
        state.SkipWithError("ffmpeg could not make the videos");
        return;
    }
    const QString bucket = QString::number(state.range(0));
    const QString key = name + u" at "_s + bucket;
    alternate(state, g_figures[key], {u"poster"_s, video, bucket}, {u"probe"_s, video}, 0);
}

void BM_H264Poster(benchmark::State& state)
{
    measure(state, u"8,192² H.264"_s, videos().h264());
}

void BM_MjpegPoster(benchmark::State& state)
{
    measure(state, u"16,000² MJPEG"_s, videos().mjpeg());
}

void BM_DamagedVideoGivesUp(benchmark::State& state)
{
    if (!videos().made()) {
        state.SkipWithError("ffmpeg could not make the videos");
        return;
    }
    for (auto _ : state) {
        const QList<long> result = runChild({u"damaged"_s, videos().damaged(), u"1024"_s});
        if (result.size() < 2) {
            state.SkipWithError("a child failed");
            return;
        }
        g_damagedSeconds << double(result[1]) / 1000;
    }
    state.counters["seconds"] = median(g_damagedSeconds);
}

} // namespace

BENCHMARK(BM_H264Poster)->Arg(1024)->Arg(4096)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MjpegPoster)->Arg(1024)->Arg(4096)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DamagedVideoGivesUp)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const QString what = QString::fromLatin1(argv[2]);
        const QString video = QString::fromLocal8Bit(argv[3]);
        if (what == u"probe")
            return probeChild(video);
        if (argc == 5)
            return posterChild(video, std::atoi(argv[4]), what == u"damaged");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, figures] : g_figures) {
        if (!figures.measured.isEmpty())
            std::printf("peak making the poster of the %s: %s; headers only: %s\n", qPrintable(name),
                qPrintable(summary(figures.measured)), qPrintable(summary(figures.reference)));
    }
    if (!g_damagedSeconds.isEmpty()) {
        const auto [low, high] = std::minmax_element(g_damagedSeconds.cbegin(), g_damagedSeconds.cend());
        std::printf("a damaged video gave no poster after %.2f s (median of %lld, range %.2f-%.2f)\n",
            median(g_damagedSeconds), qlonglong(g_damagedSeconds.size()), *low, *high);
    }
    return 0;
}
