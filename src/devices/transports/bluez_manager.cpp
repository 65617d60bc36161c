/*
 * Implements the Bluetooth manager on Linux: the adapter and paired devices are read from BlueZ
 * over D-Bus, and data travels over non-blocking RFCOMM sockets. Enabled, Enable and PairedDevices
 * each fetch a fresh snapshot through Ler, so no device state is cached. Sockets made by the
 * manager must be connected before use, and they share its time-out value, so a change also
 * reaches sockets already made. Failures to query or connect show up as empty results or an
 * unconnected socket, while Send throws.
 */
#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include "devices/transports/bluetooth.h"
#include "platform/rtl/text.h"

namespace {

// The errors of a connection that broke, worth reconnecting for.
bool ConexaoPerdida(int erro) {
  // ETIMEDOUT also comes from Send itself, when the socket takes no data within the time-out.
  return erro == EPIPE || erro == ECONNRESET || erro == ENOTCONN || erro == EIO || erro == ECONNABORTED ||
         erro == EHOSTDOWN || erro == ETIMEDOUT;
}

// The RFCOMM channel of the Serial Port Profile on the device; 0 when SDP does not tell.
uint8_t CanalPortaSerial(const bdaddr_t& endereco) {
  bdaddr_t qualquer{};
  sdp_session_t* sessao = sdp_connect(&qualquer, &endereco, SDP_RETRY_IF_BUSY);
  if (sessao == nullptr) return 0;
  uuid_t servico;
  sdp_uuid16_create(&servico, SERIAL_PORT_SVCLASS_ID);
  sdp_list_t* procura = sdp_list_append(nullptr, &servico);
  // With SDP_ATTR_REQ_RANGE the high 16 bits are the first attribute and the low 16 the last, so
  // 0x0000 to 0xffff asks for all attributes.
  uint32_t faixa = 0x0000ffff;
  sdp_list_t* atributos = sdp_list_append(nullptr, &faixa);
  sdp_list_t* registros = nullptr;
  uint8_t canal = 0;
  if (sdp_service_search_attr_req(sessao, procura, SDP_ATTR_REQ_RANGE, atributos, &registros) == 0) {
    for (sdp_list_t* r = registros; r != nullptr && canal == 0; r = r->next) {
      sdp_record_t* registro = static_cast<sdp_record_t*>(r->data);
      sdp_list_t* protocolos = nullptr;
      if (sdp_get_access_protos(registro, &protocolos) == 0) {
        int porta = sdp_get_proto_port(protocolos, RFCOMM_UUID);
        // RFCOMM channels run from 1 to 30; any other answer leaves canal at 0 and the search goes
        // on to the next record.
        if (porta > 0 && porta < 31) canal = static_cast<uint8_t>(porta);
        // The result is a list of lists: the inner nodes go first, then the outer ones. The data
        // they point to belongs to the record, so it is not freed here.
        for (sdp_list_t* p = protocolos; p != nullptr; p = p->next)
          sdp_list_free(static_cast<sdp_list_t*>(p->data), nullptr);
        sdp_list_free(protocolos, nullptr);
      }
      sdp_record_free(registro);
    }
    sdp_list_free(registros, nullptr);
  }
  // The null function frees the list nodes only, as their data are the local variables servico and
  // faixa.
  sdp_list_free(procura, nullptr);
  sdp_list_free(atributos, nullptr);
  sdp_close(sessao);
  return canal;
}

class TSocketRfcomm : public IBluetoothSocket {
 public:
  TSocketRfcomm(TBluetoothDevice device, std::shared_ptr<std::atomic<int>> timeOut)
      : device_(std::move(device)), timeOut_(std::move(timeOut)) {}
  ~TSocketRfcomm() override { Close(); }

  // Reports no error: on failure fd_ stays -1, so the caller has to check Connected afterwards. A
  // previous connection is closed first.
  void Connect() override {
    Close();
    bdaddr_t endereco{};
    if (str2ba(device_.Address.c_str(), &endereco) != 0) return;
    uint8_t canal = CanalPortaSerial(endereco);
    // Printers that answer no service search listen on the first channel.
    if (canal == 0) canal = 1;
    int fd = socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) return;
    sockaddr_rc destino{};
    destino.rc_family = AF_BLUETOOTH;
    destino.rc_bdaddr = endereco;
    destino.rc_channel = canal;
    if (connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
      // A non-blocking connect normally answers EINPROGRESS and finishes later; any other error is
      // final.
      if (errno != EINPROGRESS) {
        close(fd);
        return;
      }
      pollfd p{fd, POLLOUT, 0};
      int so = 0;
      socklen_t tamanho = sizeof so;
      // Becoming writable only means that the attempt ended. SO_ERROR tells whether it succeeded,
      // so both checks are needed before the socket is kept.
      if (poll(&p, 1, timeOut_->load()) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &tamanho) != 0 || so != 0) {
        close(fd);
        return;
      }
    }
    fd_ = fd;
  }

  // True from a successful Connect until Close. It does not probe the link, so a connection that
  // dropped is noticed in Send.
  bool Connected() const override { return fd_ >= 0; }

  void Send(const std::string& dados) override {
    if (fd_ < 0) throw EBluetoothError("IOException: socket não conectado");
    size_t enviados = 0;
    while (enviados < dados.size()) {
      // The socket may take only part of the data: of 3000 bytes, if 1000 are taken, the next
      // round sends 2000 from offset 1000. MSG_NOSIGNAL turns a broken link into EPIPE, where
      // SIGPIPE would by default end the process.
      ssize_t n = send(fd_, dados.data() + enviados, dados.size() - enviados, MSG_NOSIGNAL);
      if (n > 0) {
        enviados += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) Falha(errno);
      pollfd p{fd_, POLLOUT, 0};
      // The buffer is full, so wait for room. The time-out counts for each wait, not for the whole
      // message.
      if (poll(&p, 1, timeOut_->load()) == 0) Falha(ETIMEDOUT);
    }
  }

  std::string Receive(int timeOutMs) override {
    if (fd_ < 0) return {};
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeOutMs) <= 0) return {};
    // One call gives at most 1024 bytes; a longer answer needs further calls.
    char bloco[1024];
    ssize_t n = read(fd_, bloco, sizeof bloco);
    return n > 0 ? std::string(bloco, static_cast<size_t>(n)) : std::string();
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    // Marks the socket as closed, so that Close can be repeated, as when the destructor follows an
    // explicit call.
    fd_ = -1;
  }

 private:
  [[noreturn]] static void Falha(int erro) {
    std::string texto = DescricaoErroSistema(erro);
    // The prefix is what lets a caller tell a lost connection from other failures: ECONNRESET gets
    // it, EACCES gives the plain system text.
    throw EBluetoothError(ConexaoPerdida(erro) ? "IOException: " + texto : texto);
  }
  TBluetoothDevice device_;
  std::shared_ptr<std::atomic<int>> timeOut_;
  int fd_ = -1;
};

// Reads a variant's basic value of the wanted type; false for any other type.
template <class T>
bool LerVariante(DBusMessageIter* variante, int tipo, T& valor) {
  DBusMessageIter interno;
  dbus_message_iter_recurse(variante, &interno);
  // The type is checked first because get_basic writes the value in its wire size, whatever valor
  // is. For a string it gives a pointer into the message, valid only while the message lives.
  if (dbus_message_iter_get_arg_type(&interno) != tipo) return false;
  dbus_message_iter_get_basic(&interno, &valor);
  return true;
}

// Keeps only the D-Bus connection and the time-out between calls.
class TBlueZ : public IBluetoothManager {
 public:
  ~TBlueZ() override {
    // A private connection is closed before its last reference goes.
    if (conexao_ != nullptr) {
      dbus_connection_close(conexao_);
      dbus_connection_unref(conexao_);
    }
  }

  bool Enabled() override {
    Estado estado = Ler();
    // Also false when there is no adapter or BlueZ does not answer, since Ler then gives an empty
    // state.
    return estado.ligado;
  }

  void Enable() override {
    Estado estado = Ler();
    if (estado.adaptador.empty() || estado.ligado) return;
    DBusMessage* chamada = dbus_message_new_method_call("org.bluez", estado.adaptador.c_str(),
                                                        "org.freedesktop.DBus.Properties", "Set");
    if (chamada == nullptr) return;
    const char* interface = "org.bluez.Adapter1";
    const char* propriedade = "Powered";
    // D-Bus booleans are 32 bits wide and are appended by address, so a C++ bool would not do
    // here.
    dbus_bool_t ligado = TRUE;
    DBusMessageIter it, variante;
    dbus_message_iter_init_append(chamada, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &propriedade);
    // Set takes the interface, the property name and the value inside a variant, which must be
    // closed before the message is sent.
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variante);
    dbus_message_iter_append_basic(&variante, DBUS_TYPE_BOOLEAN, &ligado);
    dbus_message_iter_close_container(&it, &variante);
    // A refusal is not reported; Enabled tells whether the adapter came on.
    DBusMessage* resposta = Chamar(chamada);
    if (resposta != nullptr) dbus_message_unref(resposta);
  }

  std::vector<TBluetoothDevice> PairedDevices() override { return Ler().pareados; }

  int SocketTimeOut() override { return timeOut_->load(); }
  void SetSocketTimeOut(int milissegundos) override { timeOut_->store(milissegundos); }

  std::unique_ptr<IBluetoothSocket> CreateSocket(const TBluetoothDevice& device, const std::string&, bool) override {
    // Only the Serial Port Profile is asked for, without the secure option.
    return std::make_unique<TSocketRfcomm>(device, timeOut_);
  }

 private:
  struct Estado {
    std::string adaptador;
    bool ligado = false;
    std::vector<TBluetoothDevice> pareados;
  };

  DBusConnection* Conexao() {
    if (conexao_ == nullptr) {
      DBusError erro;
      dbus_error_init(&erro);
      // A private connection can be closed by the destructor without touching the one libdbus
      // shares within the process. If opening fails, conexao_ stays null and the next call tries
      // again.
      conexao_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &erro);
      dbus_error_free(&erro);
      // By default libdbus ends the process when a bus connection drops.
      if (conexao_ != nullptr) dbus_connection_set_exit_on_disconnect(conexao_, FALSE);
    }
    return conexao_;
  }

  // Sends the call (consumed) and answers the reply, or null.
  DBusMessage* Chamar(DBusMessage* chamada) {
    // Covers both opening the connection and the call, so other callers may wait up to the 5000 ms
    // of this one. The mutex is not recursive: Conexao relies on this lock and must not take it.
    std::lock_guard lock(mutex_);
    DBusConnection* conexao = Conexao();
    DBusMessage* resposta = nullptr;
    if (conexao != nullptr) {
      DBusError erro;
      dbus_error_init(&erro);
      // An error reply gives null just like a time-out, so callers see a single kind of failure.
      // They must unref a reply that is not null.
      resposta = dbus_connection_send_with_reply_and_block(conexao, chamada, 5000, &erro);
      dbus_error_free(&erro);
    }
    dbus_message_unref(chamada);
    return resposta;
  }

  // The reply is a nested dictionary: object path, then interface name, then property name with a
  // variant. This method walks the paths and LerObjeto the two inner levels. Any failure gives an
  // empty state.
  Estado Ler() {
    Estado estado;
    DBusMessage* chamada =
        dbus_message_new_method_call("org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    if (chamada == nullptr) return estado;
    DBusMessage* resposta = Chamar(chamada);
    if (resposta == nullptr) return estado;
    DBusMessageIter raiz, objetos;
    if (dbus_message_iter_init(resposta, &raiz) && dbus_message_iter_get_arg_type(&raiz) == DBUS_TYPE_ARRAY) {
      dbus_message_iter_recurse(&raiz, &objetos);
      while (dbus_message_iter_get_arg_type(&objetos) == DBUS_TYPE_DICT_ENTRY) {
        LerObjeto(&objetos, estado);
        dbus_message_iter_next(&objetos);
      }
    }
    dbus_message_unref(resposta);
    return estado;
  }

  static void LerObjeto(DBusMessageIter* objetos, Estado& estado) {
    DBusMessageIter entrada, interfaces;
    dbus_message_iter_recurse(objetos, &entrada);
    const char* caminho = nullptr;
    dbus_message_iter_get_basic(&entrada, &caminho);
    dbus_message_iter_next(&entrada);
    dbus_message_iter_recurse(&entrada, &interfaces);
    while (dbus_message_iter_get_arg_type(&interfaces) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter par, propriedades;
      dbus_message_iter_recurse(&interfaces, &par);
      const char* interface = nullptr;
      dbus_message_iter_get_basic(&par, &interface);
      dbus_message_iter_next(&par);
      dbus_message_iter_recurse(&par, &propriedades);
      std::string nomeInterface = interface != nullptr ? interface : "";
      bool adaptador = nomeInterface == "org.bluez.Adapter1";
      bool dispositivo = nomeInterface == "org.bluez.Device1";
      // Declared inside the loop so that each interface starts clean and no value passes from one
      // device to the next.
      TBluetoothDevice device;
      dbus_bool_t pareado = FALSE, ligado = FALSE;
      std::string alias;
      // The properties of other interfaces are skipped unread.
      while ((adaptador || dispositivo) && dbus_message_iter_get_arg_type(&propriedades) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter prop;
        dbus_message_iter_recurse(&propriedades, &prop);
        const char* chave = nullptr;
        dbus_message_iter_get_basic(&prop, &chave);
        dbus_message_iter_next(&prop);
        std::string nome = chave != nullptr ? chave : "";
        const char* texto = nullptr;
        if (adaptador && nome == "Powered") LerVariante(&prop, DBUS_TYPE_BOOLEAN, ligado);
        if (dispositivo && nome == "Paired") LerVariante(&prop, DBUS_TYPE_BOOLEAN, pareado);
        if (dispositivo && nome == "Class") LerVariante(&prop, DBUS_TYPE_UINT32, device.ClassOfDevice);
        // Copied into a std::string because texto points into the reply, which Ler releases.
        if (dispositivo && nome == "Name" && LerVariante(&prop, DBUS_TYPE_STRING, texto)) device.Name = texto;
        if (dispositivo && nome == "Alias" && LerVariante(&prop, DBUS_TYPE_STRING, texto)) alias = texto;
        if (dispositivo && nome == "Address" && LerVariante(&prop, DBUS_TYPE_STRING, texto)) device.Address = texto;
        dbus_message_iter_next(&propriedades);
      }
      // The first adapter in the reply wins, and its path and power are taken together, so Enable
      // acts on the same one that Enabled describes. If hci0 comes first and is off, the state is
      // off even with hci1 on.
      if (adaptador && estado.adaptador.empty()) {
        estado.adaptador = caminho != nullptr ? caminho : "";
        estado.ligado = ligado;
      }
      // BlueZ also lists devices it has merely discovered; those are left out.
      if (dispositivo && pareado) {
        // Decided after the loop because properties come in no fixed order, and Alias may arrive
        // before Name.
        if (device.Name.empty()) device.Name = alias;
        estado.pareados.push_back(device);
      }
      dbus_message_iter_next(&interfaces);
    }
  }

  std::mutex mutex_;
  DBusConnection* conexao_ = nullptr;
  // Shared with the sockets, which may outlive the manager.
  std::shared_ptr<std::atomic<int>> timeOut_ = std::make_shared<std::atomic<int>>(5000);
};

// Must be held around each use of ManagerAtual, which does no locking of its own.
std::mutex managerMutex;
std::shared_ptr<IBluetoothManager>& ManagerAtual() {
  static std::shared_ptr<IBluetoothManager> manager;
  return manager;
}

}  // namespace

std::shared_ptr<IBluetoothManager> CriarBluetoothBlueZ() { return std::make_shared<TBlueZ>(); }

IBluetoothManager* BluetoothManager() {
  std::lock_guard lock(managerMutex);
  if (!ManagerAtual()) ManagerAtual() = CriarBluetoothBlueZ();
  // The pointer is not owning: it is good only while this manager stays set or someone else holds
  // it, so it should not be kept across SetBluetoothManager.
  return ManagerAtual().get();
}

void SetBluetoothManager(std::shared_ptr<IBluetoothManager> manager) {
  std::lock_guard lock(managerMutex);
  ManagerAtual() = std::move(manager);
}
