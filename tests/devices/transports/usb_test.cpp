/*
 * Checks how USB devices are named, listed, opened and identified, with no hardware attached. The
 * fixture registers a handful of interfaces in one fake and installs a factory whose systems
 * forward to it, so the device class, the lower-level API and the test itself look at the same
 * interfaces and the same opened nodes. Vendor and product ids go through a table of names, kinds
 * and protocols, built in or read from a file in the application folder. The last test leaves the
 * fixture and reads a device tree laid out in a temporary folder.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_usb.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using devtest::TFakeUSB;
using devtest::TForwardUSB;
using devtest::UsbInfo;

namespace {

// Members are built in the order written and destroyed in reverse, so fake_ and the temporary
// folder are gone before estado_ does its last reset. Keep that order when adding members.
class UsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder starts without a DAZoUSBID.ini, so lookups use the built-in table until a test
    // writes that file.
    SetApplicationFolder(dir_.Path().string());
    usb_ = &fake_;
    usb_->Add(kGUIDImpressorasUSB, UsbInfo("04b8", "0e03", "/dev/usb/lp0", "usb-1-1"));
    usb_->Add(kGUIDImpressorasUSB, UsbInfo("1c8a", "3001", "/dev/usb/lp1", "usb-1-2"));
    usb_->Add(kGUIDPortas, UsbInfo("067b", "2303", "/dev/ttyUSB0", "usb-1-3", "USB-Serial Controller (/dev/ttyUSB0)"));
    usb_->Add(kGUIDPortas, UsbInfo("0b1b", "0007", "COM4", "usb-1-7", "Bematech MP-2800 (COM4)"));
    // This class repeats 04b8:0e03 under the same usb-1-1 as the printers' class, adds two devices
    // the table knows and ends with abcd:1234, which it does not know. A search over several
    // classes has to drop the first and the last.
    for (auto [vid, pid, guid] : {std::tuple{"04b8", "0e03", "usb-1-1"}, {"0dd4", "018e", "usb-1-4"},
                                  {"0a5f", "00d3", "usb-1-5"}, {"abcd", "1234", "usb-1-6"}})
      usb_->Add(kGUIDTodosUSB, UsbInfo(vid, pid, std::string("/dev/bus/usb/001/") + guid, guid));
    // Whoever asks for a USB system owns its own forwarder, but they share fake_, so what a device
    // opens can be read back through usb_.
    SetUSBSystemFactory([this] { return std::make_unique<TForwardUSB>(fake_); });
  }
  void TearDown() override {
    // The installed factory holds a pointer to this fixture; left in place it would reach a
    // destroyed fake_ after the test.
    SetUSBSystemFactory(nullptr);
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TFakeUSB fake_;
  TFakeUSB* usb_ = nullptr;
};

TEST_F(UsbTest, BuiltInTableNamesKnownDevices) {
  TDAZoUSBWinDeviceList list;
  struct Case {
    const char* vid;
    const char* pid;
    const char* name;
    TDAZoUSBHardwareType kind;
    int protocol;
  };
  using enum TDAZoUSBHardwareType;
  // Hex digits match in either case. A known vendor with an unknown product (04b8:9999) gives the
  // vendor's name alone, and an unknown pair gives the two ids as text; both have kind htUnknown
  // and protocol 0.
  const Case cases[] = {{"04b8", "0e03", "Epson, TM-T20", htPOSPrinter, 1},
                        {"04B8", "0E03", "Epson, TM-T20", htPOSPrinter, 1},
                        {"1c8a", "3001", "Sweda, SI-300S", htPOSPrinter, 1},
                        {"0483", "5743", "Tanca,TP-550", htPOSPrinter, 10},
                        {"0525", "a4a7", "Tanca, TS-1000", htFiscal, 2},
                        {"0a5f", "00d3", "Zebra, GC420t", htLabelPrinter, 0},
                        {"067b", "2303", "Prolific, USB-to-Serial Comm Port", htUnknown, 0},
                        {"1753", "0b00", "Gertec, G250", htUnknown, 0},
                        {"04b8", "9999", "Epson", htUnknown, 0},
                        {"abcd", "1234", "abcd, 1234", htUnknown, 0}};
  for (const Case& c : cases) {
    TDAZoUSBWinDevice& device = list.New(c.vid, c.pid);
    EXPECT_EQ(device.DeviceName(), c.name) << c.vid << ":" << c.pid;
    EXPECT_EQ(device.DeviceKind(), c.kind) << c.vid << ":" << c.pid;
    EXPECT_EQ(device.DAZoProtocol(), c.protocol) << c.vid << ":" << c.pid;
  }
  TDAZoUSBWinDevice& named = list.New("abcd", "1234");
  // A friendly name replaces the pair of ids that abcd:1234 would otherwise show.
  named.SetFrendlyName("Impressora Genérica");
  EXPECT_EQ(named.DeviceName(), "Impressora Genérica");
}

TEST_F(UsbTest, TableFileBesideTheProgramWins) {
  // [Vendors] maps a vendor id to its name, and a section named after the vendor id maps a product
  // id to model;kind;protocol, so the last field here gives protocol 8. The temporary stream
  // closes at the end of the statement, which puts the text on disk before db needs it.
  std::ofstream(dir_ / "DAZoUSBID.ini") << "; local table\n[Vendors]\n04b8=Seiko Epson\n[04b8]\n0e03=TM-T20II;1;8\n";
  TDAZoUSBIDDataBase db;
  TDAZoUSBHardwareType kind;
  int protocol;
  std::string model, vendor;
  EXPECT_TRUE(db.FindDeviceByID("04b8", "0e03", kind, protocol, model, vendor));
  EXPECT_EQ(vendor, "Seiko Epson");
  EXPECT_EQ(model, "TM-T20II");
  EXPECT_EQ(protocol, 8);
  // The file replaces the built-in table instead of adding to it: 1c8a:3001 is known there but not
  // here. The failed lookup also clears model, which still held the text of the previous one.
  EXPECT_FALSE(db.FindDeviceByID("1c8a", "3001", kind, protocol, model, vendor));
  EXPECT_EQ(model, "");
}

TEST_F(UsbTest, BadIdentifiersAndMissingTableFilesAreRefused) {
  TDAZoUSBWinDeviceList list;
  // The try block is used because the message matters and EXPECT_THROW sees just the type;
  // ADD_FAILURE records the missing exception without throwing.
  try {
    list.New("04bz", "0e03");
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "VendorID inválido [04bz]");
  }
  try {
    list.New("04b8", "0e-3");
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "ProductID inválido [0e-3]");
  }
  // Ids are checked before an item joins the list, so the two refused calls leave nothing behind.
  EXPECT_EQ(list.Count(), 0);
  TDAZoUSBIDDataBase db;
  std::string missing = (dir_ / "outra.ini").string();
  try {
    // A table named explicitly has to exist; there is no fallback to the built-in one as with the
    // default file.
    db.SetFileName(missing);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo: " + missing + " não encontrado");
  }
}

TEST_F(UsbTest, PrinterSearchListsClassesInOrderAndKeepsOnlyNewKnownDevices) {
  TDAZoDevice device;
  std::vector<std::string> ports;
  device.AcharPortasUSB(ports);
  // Printers come first, then serial ports, then the class of all devices, which adds two entries:
  // 04b8:0e03 is already listed and abcd:1234 is unknown. The serial ports show their friendly
  // names, even for 067b:2303, which has a name in the table.
  EXPECT_EQ(ports, (std::vector<std::string>{"USB:Epson, TM-T20", "USB:Sweda, SI-300S",
                                             "USB:USB-Serial Controller (/dev/ttyUSB0)",
                                             "USB:Bematech MP-2800 (COM4)", "USB:Custom, Q3X", "USB:Zebra, GC420t"}));

  TDAZoUSBWinDeviceAPI api;
  // 1c8a:3001 is a htPOSPrinter too but stands in the printers' class alone; its absence from the
  // result shows that this search reads the class of all devices.
  api.HardwareType = TDAZoUSBHardwareType::htPOSPrinter;
  TDAZoUSBWinDeviceList list;
  // On its own list the Epson printer is new; the label printer is of another kind and abcd is unknown.
  EXPECT_EQ(api.FindUSBKnownDevices(&list), 2);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).DeviceName(), "Epson, TM-T20");
  EXPECT_EQ(list.Items(1).DeviceName(), "Custom, Q3X");
}

TEST_F(UsbTest, PortsOpenTheirDevice) {
  struct Case {
    const char* port;
    const char* node;
  };
  // USB with nothing after it takes the first device. Otherwise the text is compared without
  // regard to case and may be just the start of a name. The node in brackets may be out of date:
  // ttyUSB7 still finds the adapter now at ttyUSB0. A path is opened as given, even when no
  // interface lists it.
  const Case cases[] = {{"USB", "/dev/usb/lp0"},
                        {"USB:", "/dev/usb/lp0"},
                        {"USB:sweda", "/dev/usb/lp1"},
                        {"usb:EPSON, tm", "/dev/usb/lp0"},
                        {"USB:USB-Serial Controller (/dev/ttyUSB7)", "/dev/ttyUSB0"},
                        {"USB:/dev/usb/lp5", "/dev/usb/lp5"}};
  for (const Case& c : cases) {
    TDAZoDevice device;
    device.SetPorta(c.port);
    device.Ativar();
    EXPECT_EQ(usb_->opened.back().first, c.node) << c.port;
    EXPECT_TRUE(device.WinUSB().Active());
    device.Desativar();
    EXPECT_FALSE(device.WinUSB().Active());
  }
}

TEST_F(UsbTest, OpeningFailuresSayWhy) {
  // The fake refuses to open this node, so the path passes the search and fails at the opening,
  // which gives the message with the error number.
  usb_->missing.push_back("/dev/usb/lp9");
  EXPECT_EQ(devtest::OpenError("USB:Elgin"), "Erro, dispositivo [USB:Elgin] não encontrado");
  EXPECT_EQ(devtest::OpenError("USB:/dev/usb/lp9"), "Erro 00000002 ao abrir o Porta USB USB:/dev/usb/lp9");
  // The checks above needed listed devices, so that a name without a match differs from having no
  // device at all. From here on the list is empty and index 0 is out of range as well.
  usb_->interfaces.clear();
  EXPECT_EQ(devtest::OpenError("USB"), "Nenhum dispositivo USB encontrado");
  TDAZoUSBWinDeviceAPI api;
  try {
    api.SetDeviceIndex(0);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Dispositivo USB num: 0 não existe");
  }
  // This api has not opened anything, so both sending and receiving have to raise instead of
  // returning an empty result.
  EXPECT_THROW(api.SendData("x"), EDAZoDeviceException);
  try {
    api.ReceivePacket(10);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Dispositivo USB não está aberto");
  }
}

TEST_F(UsbTest, SendsAndReadsOnTheNode) {
  TDAZoDevice device;
  device.SetArqLOG((dir_ / "usb.log").string());
  EXPECT_EQ(device.WinUSB().LogFile, (dir_ / "usb.log").string());
  device.SetPorta("USB");
  // With this count smaller than the text, the seven bytes must still reach the peer complete and
  // in order.
  device.SetSendBytesCount(3);
  device.Ativar();
  int peer = usb_->Peer();
  device.EnviaString("\x1B@total");
  char buf[64];
  // The hex escape ends at the @, which is no hex digit, so the text is 1 + 1 + 5 = 7 bytes.
  ASSERT_EQ(::read(peer, buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf, 7), "\x1B@total");

  // Four bytes before the time-out: those four, no error.
  ::send(peer, "\x10\x04\x01\x12", 4, 0);
  EXPECT_EQ(device.LeString(30, 10), "\x10\x04\x01\x12");
  // The four bytes were handed over above, so nothing is left; a time-out with no data is an empty
  // string, not an exception.
  EXPECT_EQ(device.LeString(30, 1), "");
  // What a read took beyond the request waits for the next.
  ::send(peer, "ABCDEF", 6, 0);
  EXPECT_EQ(device.LeString(1000, 2), "AB");
  // The terminator is taken from the buffer but not returned: CDEF gives CDE, and the next read
  // starts at xyz, not at F.
  EXPECT_EQ(device.LeString(1000, 0, "F"), "CDE");
  ::send(peer, "xyz", 3, 0);
  EXPECT_EQ(device.LeString(1000), "xyz");
  // Without the terminator the read ends at the time-out with an empty string.
  EXPECT_EQ(device.LeString(20, 0, "\r"), "");
  // The manager's own lines carry " - " after the time stamp.
  std::string log = devtest::ReadFile(dir_ / "usb.log");
  EXPECT_NE(log.find(" - ReceiveNumBytes: BytesToRead: 10, TimeOut: 30"), std::string::npos);
  EXPECT_NE(log.find(" - ReceiveTerminated: Terminator: F, TimeOut: 1000"), std::string::npos);
}

TEST_F(UsbTest, WriteThatDoesNotGoThroughTimesOut) {
  TDAZoUSBWinDeviceAPI api;
  api.Connect("USB");
  api.TimeOut = 20;
  // Nobody reads the other end: the socket's buffer fills.
  std::string big(8 * 1024 * 1024, 'x');
  try {
    api.SendData(big);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    // The message gives the size of the whole request, not what was left when time ran out.
    EXPECT_EQ(std::string(e.what()), "Erro TimeOut, ao enviar " + std::to_string(big.size()) + " bytes para USB");
  }
}

TEST_F(UsbTest, IdentificationGivesKindProtocolAndTheSerialPort) {
  struct Case {
    const char* port;
    TDAZoUSBHardwareType kind;
    int protocol;
    const char* portAfter;
  };
  using enum TDAZoUSBHardwareType;
  // A port given by friendly name is rewritten to the node where the device is now, so the
  // outdated COM9 becomes COM4. A plain node is looked up and stays as it is. COM5 matches
  // nothing: kind keeps the caller's value while protocol is set to 0.
  const Case cases[] = {{"USB", htPOSPrinter, 1, "USB"},
                        {"USB:Sweda", htPOSPrinter, 1, "USB:Sweda"},
                        {"USB:USB-Serial Controller (/dev/ttyUSB3)", htUnknown, 0, "/dev/ttyUSB0"},
                        {"USB:Bematech MP-2800 (COM9)", htPOSPrinter, 1, "COM4"},
                        {"/dev/ttyUSB0", htUnknown, 0, "/dev/ttyUSB0"},
                        {"COM4", htPOSPrinter, 1, "COM4"},
                        {"COM5", htLabelPrinter, 0, "COM5"}};
  for (const Case& c : cases) {
    TDAZoDevice device;
    device.SetPorta(c.port);
    // Start values that differ from the expected ones show which outputs the call really writes;
    // htLabelPrinter survives in the COM5 case alone, and 99 in none.
    TDAZoUSBHardwareType kind = htLabelPrinter;
    int protocol = 99;
    device.DetectarTipoEProtocoloDispositivoUSB(kind, protocol);
    EXPECT_EQ(kind, c.kind) << c.port;
    EXPECT_EQ(protocol, c.protocol) << c.port;
    EXPECT_EQ(device.Porta(), c.portAfter) << c.port;
  }
  TDAZoDevice device;
  device.SetPorta("USB:USB-Serial");
  TDAZoUSBHardwareType kind = htUnknown;
  int protocol = 0;
  device.DetectarTipoEProtocoloDispositivoUSB(kind, protocol);
  // Rewriting the port to the adapter's node also turns the device into a serial one, so later
  // traffic no longer counts as USB.
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtSerial);
}

TEST(UsbSysfsTest, PrintersAndSerialAdaptersComeFromTheDeviceTree) {
  testsupport::TempDir dir;
  // Creates the missing parent folders and ends the value with a line break, as sysfs attributes
  // do; the reader has to strip it for the ids below to compare equal.
  auto write = [&](const std::filesystem::path& p, const std::string& v) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << v << "\n";
  };
  write(dir / "1-1" / "idVendor", "04b8");
  write(dir / "1-1" / "idProduct", "0e03");
  write(dir / "1-1" / "busnum", "1");
  write(dir / "1-1" / "devnum", "5");
  // 07 is the USB class code for printers; the usbmisc/lp0 folder beneath the interface supplies
  // the node name.
  write(dir / "1-1" / "1-1:1.0" / "bInterfaceClass", "07");
  std::filesystem::create_directories(dir / "1-1" / "1-1:1.0" / "usbmisc" / "lp0");
  write(dir / "1-2" / "idVendor", "067b");
  write(dir / "1-2" / "idProduct", "2303");
  write(dir / "1-2" / "manufacturer", "Prolific Technology Inc.");
  write(dir / "1-2" / "product", "USB-Serial Controller");
  write(dir / "1-2" / "busnum", "1");
  write(dir / "1-2" / "devnum", "6");
  // ff is the vendor-specific class, which does not say that this is a serial adapter; the ttyUSB0
  // folder does.
  write(dir / "1-2" / "1-2:1.0" / "bInterfaceClass", "ff");
  std::filesystem::create_directories(dir / "1-2" / "1-2:1.0" / "ttyUSB0");
  // Hubs' interface folders have no vendor of their own.
  std::filesystem::create_directories(dir / "usb1-port1");

  std::unique_ptr<IUSBSystem> sysfs = CriarUSBSysfs(dir.Path().string(), "/dev");
  std::vector<TUSBInterfaceInfo> found;
  ASSERT_TRUE(sysfs->Listar(kGUIDImpressorasUSB, found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, "/dev/usb/lp0");
  EXPECT_EQ(found[0].VendorID, "04b8");
  // The identifier is usb- followed by the name of the device's folder, 1-1.
  EXPECT_EQ(found[0].GUID, "usb-1-1");
  found.clear();
  ASSERT_TRUE(sysfs->Listar(kGUIDPortas, found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, "/dev/ttyUSB0");
  // Built from manufacturer, product and the node in brackets, the same form that ports are
  // matched by in the tests above.
  EXPECT_EQ(found[0].FriendlyName, "Prolific Technology Inc. USB-Serial Controller (/dev/ttyUSB0)");
  found.clear();
  ASSERT_TRUE(sysfs->Listar(kGUIDTodosUSB, found));
  ASSERT_EQ(found.size(), 2u);
  // busnum 1 and devnum 6 are padded to three figures, giving 001/006.
  EXPECT_EQ(found[1].Path, "/dev/bus/usb/001/006");
  EXPECT_EQ(found[1].GUID, found.empty() ? "" : "usb-1-2");
  found.clear();
  // A class with no devices is a success with an empty list; false is kept for a device tree that
  // cannot be read, as with the absent folder below.
  ASSERT_TRUE(sysfs->Listar(kGUIDTM, found));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(CriarUSBSysfs((dir / "none").string())->Listar(kGUIDPortas, found));
}

}  // namespace
