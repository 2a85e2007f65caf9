/*
 * Command-line program that checks its options, builds the device list from a JSON file or as a
 * numbered series, and runs the simulated services over it in one event loop. The list goes to the
 * TCP server, the announce responder and the firmware installer; the installer also gets pointers
 * to the server, the responder and the upload service. These objects live on main()'s stack until
 * exec() returns. An option value rejected here ends the program with exit code 2 before a
 * listener opens.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include "announceresponder.h"
#include "simcontrol.h"
#include "simdeviceserver.h"
#include "simdeviceset.h"
#include "simfirmwareinstaller.h"
#include "simftpserver.h"

namespace {

// Prints the reason and hands back the exit code, so a failed check in main() is a single return
// statement.
int fail(const QString &text)
{
    std::fprintf(stderr, "vossa-devsim: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before parsing, because process() takes the arguments from it, and before the
    // sockets and timers, which need its event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vossa-devsim"));

    QCommandLineParser parser;
    // The control's own help is appended, so --help describes it together with the options.
    parser.setApplicationDescription(QStringLiteral(
        "Simulated Vossa devices: answers discovery requests on every interface of this host and serves the "
        "device protocol on TCP; one listener serves every device, routing by handle.\n\n")
        + SimControl::helpText());
    parser.addHelpOption();
    // Defaults are given as text, because the parser hands values back as strings; numbers are
    // converted and checked further down.
    const QCommandLineOption modelOption(QStringLiteral("model"),
        QStringLiteral("Model: Pelion, PelionF, ArcoS, ArcoL, ArcoSF, ArcoLF (or the name the device reports, e.g. SkuaL)."),
        QStringLiteral("model"), QStringLiteral("Pelion"));
    const QCommandLineOption handleOption(QStringLiteral("handle"),
        QStringLiteral("Machine handle of the first device, decimal or 0x hex."), QStringLiteral("handle"),
        QStringLiteral("1"));
    const QCommandLineOption nameOption(QStringLiteral("name"),
        QStringLiteral("Device name; numbered when --count is more than 1. Default: the model."),
        QStringLiteral("name"));
    const QCommandLineOption countOption(QStringLiteral("count"),
        QStringLiteral("Number of devices; handles (and --address) go up by one."), QStringLiteral("n"),
        QStringLiteral("1"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"),
        QStringLiteral("Firmware version word, decimal or 0x hex."), QStringLiteral("version"),
        QStringLiteral("0x0100"));
    const QCommandLineOption addressOption(QStringLiteral("address"),
        QStringLiteral("Announced IPv4 address of the first device. Default: the address of the interface the "
                       "request came in on."),
        QStringLiteral("ip"));
    const QCommandLineOption devicesOption(QStringLiteral("devices"),
        QStringLiteral("JSON file listing the devices (replaces the single-device options)."),
        QStringLiteral("file"));
    // The help text repeats the default, so the two must be changed together.
    const QCommandLineOption tcpPortOption(QStringLiteral("tcp-port"),
        QStringLiteral("TCP port of the device protocol (default 63489)."), QStringLiteral("port"),
        QStringLiteral("63489"));
    const QCommandLineOption beatOption(QStringLiteral("beat"),
        QStringLiteral("Send a heartbeat frame every <ms> ms on every connection (default 0: only answer the "
                       "application's heartbeats)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption ftpPortOption(QStringLiteral("ftp-port"),
        QStringLiteral("TCP port of the firmware upload service (default 21; 0: none)."), QStringLiteral("port"),
        QStringLiteral("21"));
    const QCommandLineOption ftpUserOption(QStringLiteral("ftp-user"),
        QStringLiteral("User name of the FTP account (default: the devices' factory account)."),
        QStringLiteral("user"), QStringLiteral("pfzwXNJ"));
    const QCommandLineOption ftpPasswordOption(QStringLiteral("ftp-password"),
        QStringLiteral("Password of the FTP account (default: the devices' factory account)."),
        QStringLiteral("password"), QStringLiteral("Murvo42"));
    // The default comes from the installer's constant, while the help text spells out a number of
    // its own; keep them in step.
    const QCommandLineOption installOption(QStringLiteral("install-ms"),
        QStringLiteral("How long a firmware installation keeps the device away (default 5000)."),
        QStringLiteral("ms"), QString::number(SimFirmwareInstaller::DefaultInstallMs));
    parser.addOptions({ modelOption, handleOption, nameOption, countOption, firmwareOption, addressOption,
                        devicesOption, tcpPortOption, beatOption, ftpPortOption, ftpUserOption, ftpPasswordOption,
                        installOption });
    // Deals with --help and unknown options itself and ends the program there, so the code below
    // sees known options only.
    parser.process(app);

    QList<SimDevice> devices;
    // With --devices, the model, handle, name, count, firmware and address options are neither
    // read nor checked.
    if (parser.isSet(devicesOption)) {
        QFile file(parser.value(devicesOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QString error;
        if (!SimDeviceSet::fromJson(file.readAll(), &devices, &error))
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), error));
    } else {
        SimDevice first;
        first.model = SimDeviceSet::canonicalModel(parser.value(modelOption));
        if (first.model.isEmpty())
            return fail(QStringLiteral("unknown model %1").arg(parser.value(modelOption)));
        if (!SimDeviceSet::parseNumber(parser.value(handleOption), &first.handle))
            return fail(QStringLiteral("--handle must be 0-65535"));
        if (!SimDeviceSet::parseNumber(parser.value(firmwareOption), &first.firmware))
            return fail(QStringLiteral("--firmware must be 0-65535"));
        // The fallback is the canonical model name, which can differ from the text typed for
        // --model.
        first.name = parser.isSet(nameOption) ? parser.value(nameOption) : first.model;
        if (parser.isSet(addressOption)) {
            // QHostAddress has no known protocol after text it cannot parse, so the one check
            // below refuses both garbage and IPv6.
            first.address = QHostAddress(parser.value(addressOption));
            if (first.address.protocol() != QAbstractSocket::IPv4Protocol)
                return fail(QStringLiteral("--address must be an IPv4 address"));
        }
        bool ok = false;
        const int count = parser.value(countOption).toInt(&ok);
        // The last handle is first.handle + count - 1. From 65520, 16 devices end exactly at 65535
        // and pass, while 17 would need 65536 and are refused. Testing the limits of count first
        // keeps the sum far from int overflow.
        if (!ok || count < 1 || count > 1000 || first.handle + count - 1 > 0xFFFF)
            return fail(QStringLiteral("--count must be 1-1000 and keep the handles within 0-65535"));
        devices = SimDeviceSet::expand(first, count);
    }

    for (const SimDevice &device : qAsConst(devices)) {
        std::fprintf(stderr, "vossa-devsim: device 0x%04x %s \"%s\" firmware 0x%04x\n", device.handle,
                     qPrintable(device.model), qPrintable(device.name), device.firmware);
    }

    quint16 tcpPort = 0;
    // Port 0 parses as a number, but to a listener it means any free port, so it is refused
    // separately.
    if (!SimDeviceSet::parseNumber(parser.value(tcpPortOption), &tcpPort) || tcpPort == 0)
        return fail(QStringLiteral("--tcp-port must be 1-65535"));
    bool beatOk = false;
    // toInt() returns 0 on failure, which is also the valid value for no heartbeat, so the flag is
    // needed to tell them apart.
    const int beatMs = parser.value(beatOption).toInt(&beatOk);
    if (!beatOk || beatMs < 0)
        return fail(QStringLiteral("--beat must be 0 or more"));

    quint16 ftpPort = 0;
    // The text "0" skips parsing and leaves ftpPort at 0, which further down means that the upload
    // service does not listen.
    if (parser.value(ftpPortOption) != QLatin1String("0")
        && !SimDeviceSet::parseNumber(parser.value(ftpPortOption), &ftpPort))
        return fail(QStringLiteral("--ftp-port must be 0-65535"));
    bool installOk = false;
    const int installMs = parser.value(installOption).toInt(&installOk);
    // The upper limit, 600000 ms, is 10 minutes; 0 is accepted.
    if (!installOk || installMs < 0 || installMs > 600000)
        return fail(QStringLiteral("--install-ms must be 0-600000"));

    // The order of these objects matters: the control and the installer take pointers to objects
    // declared above them, and destruction in reverse order removes them before what they point
    // to.
    SimDeviceServer server(devices, tcpPort);
    server.setBeat(beatMs);
    // Listening comes before the responder starts, so no device is announced while its TCP port is
    // still closed.
    if (!server.listen())
        return fail(QStringLiteral("cannot listen on TCP port %1").arg(tcpPort));
    SimControl control(&server);
    AnnounceResponder responder(devices);
    responder.start();
    // The firmware upload service; a device without it still runs.
    SimFtpServer ftp(ftpPort, parser.value(ftpUserOption), parser.value(ftpPasswordOption));
    // Built even when the upload port is 0. Otherwise it is in place before listen() opens the
    // service, ahead of the first upload.
    SimFirmwareInstaller installer(devices, &ftp, &server, &responder, installMs);
    if (ftpPort != 0)
        ftp.listen();
    return app.exec();
}
