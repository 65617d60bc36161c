/*
 * Gives the program typed access to its settings through a single TConfigIni that owns one object
 * per section. Callers take it from GetInstance, pick a section by reference and read fields held
 * in memory. The inline setters use Gravar, which updates the file and then the field, so later
 * getters agree with what was written. Each section class pairs its setters with a Carregar, and
 * both must name the same section and key. Some values change form on the way: connection data is
 * scrambled, certain passwords are protected, and the scale's enums are stored as ordinals.
 */
#pragma once
// The machine settings file: one INI file beside the executable (or the company file the start-up check
// chose), read once into one object per section; every setter writes its key to the file at once.
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

// Base of every section object: one file opening per read or write, nothing cached between calls.
class TBaseConfig {
 public:
  TBaseConfig() = default;
  // Virtual, so that a section object can also be destroyed through a TBaseConfig pointer.
  virtual ~TBaseConfig() = default;
  // Neither copied nor moved: the fields mirror keys in the file, and a second copy would keep old
  // values after a setter ran on the first. TConfigIni therefore holds its sections by pointer.
  TBaseConfig(const TBaseConfig&) = delete;
  TBaseConfig& operator=(const TBaseConfig&) = delete;

  // True once a read or write found the file missing; never reset.
  bool NewConfig() const { return fNewConfig; }

  // The key's text, or Padrao as text when the key is missing. A non-empty Arquivo reads that file instead.
  std::string LerValor(const std::string& Secao, const std::string& Chave, const Variant& Padrao,
                       const std::string& Arquivo = "");
  // Writes the value (text, integer, boolean as "True"/"False", date as its day number, currency with the
  // number format's decimal separator), creating the file and the section when needed.
  void GravarValor(const std::string& Secao, const std::string& Chave, const Variant& Valor,
                   const std::string& Arquivo = "");

  // The path in use: ArquivoConfig, set once to <executable folder><COD>.cfg when it is empty.
  static std::string ArquivoEmUso();

 protected:
  // Returns the text as LerValor gives it, with no check of its content.
  std::string LerTexto(const std::string& secao, const std::string& chave, const std::string& padrao);
  // Lenient: a text that is not an integer gives seNaoInteiro.
  int LerInteiro(const std::string& secao, const std::string& chave, int padrao, int seNaoInteiro);
  // Uses padrao both for a missing key and for malformed text. A caller that must tell the two
  // apart passes seNaoInteiro itself.
  int LerInteiro(const std::string& secao, const std::string& chave, int padrao) {
    return LerInteiro(secao, chave, padrao, padrao);
  }
  // Strict: a text that is not an integer raises EConvertError.
  int LerInteiroEstrito(const std::string& secao, const std::string& chave, int padrao);
  // "0" false, "-1" true, "True"/"False" in any case, or a number (0 false); anything else raises.
  bool LerBooleano(const std::string& secao, const std::string& chave, bool padrao);
  // Reads a whole day number leniently: a missing or malformed value gives 0.
  TDateTime LerData(const std::string& secao, const std::string& chave);
  // A secret stored protected (crypto::ProtegerSegredo). A value in an earlier version's form is read through
  // formaAntiga and written back protected.
  std::string LerSegredo(const std::string& secao, const std::string& chave,
                         const std::function<std::string(const std::string&)>& formaAntiga);
  // Expects the decimal separator that GravarValor writes; a missing or unparsable amount gives
  // zero.
  Currency LerMoeda(const std::string& secao, const std::string& chave);

  // Writes first: when the write raises the field keeps its value.
  template <typename T>
  void Gravar(const std::string& secao, const std::string& chave, const Variant& valor, T& campo, T novo) {
    // valor is the form for the file and novo the one for the field, which lets the two differ:
    // SetParity(pEven) writes "2" while the field receives pEven.
    GravarValor(secao, chave, valor);
    campo = novo;
  }

  // Belongs to one object: the flag of a section says nothing about what the other sections found.
  bool fNewConfig = false;
};

// Selects the INI section of a connection, see TConectorZeos::Secao.
enum class TTipoConector { tcLocal, tcServidor };

// Serial settings of the scale, in the order the file stores their ordinals.
enum class TSerialParity { pNone, pOdd, pEven, pMark, pSpace };
// The file holds the position, not the number of bits: 0 is s1, 1 is s1eMeio and 2 is s2.
// Reordering the values would change the meaning of existing files.
enum class TSerialStop { s1, s1eMeio, s2 };
// Stored as 0 to 3. A new value goes at the end, and the count passed to Ordinal in
// TBalanca::Carregar must grow with it.
enum class TSerialHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// One database connection; the file holds its values scrambled with Key, and the password protected
// (crypto::ProtegerSegredo): an older file's scrambled password is converted when read.
class TConectorZeos : public TBaseConfig {
 public:
  // Only stores its arguments; the other fields keep their initial values until Carregar runs. The
  // key must be the one the file was scrambled with.
  TConectorZeos(TTipoConector tipo, int32_t key);
  // Overwrites all fields from the file. It may also write to it, when the password is still in
  // the older form.
  void Carregar();

  TTipoConector Tipo() const { return fTipo; }
  int32_t Key() const { return fKey; }
  // The text getters return references to the fields: they last as long as the object and show the
  // new text after a setter.
  const std::string& Database() const { return fDatabase; }
  const std::string& HostName() const { return fHostName; }
  const std::string& Password() const { return fPassword; }
  // 3306, the usual MySQL port, also stands in for a stored text that does not decode to an
  // integer.
  int Port() const { return fPort; }
  // False while the file holds no port of its own (Port then reads 3306).
  bool PortGravado() const { return fPortGravado; }
  const std::string& User() const { return fUser; }
  // These setters write to the file first, so a write that raises leaves the field at its old
  // value.
  void SetDatabase(const std::string& v);
  void SetHostName(const std::string& v);
  void SetPassword(const std::string& v);
  // Also turns PortGravado on, so a deliberately stored 3306 can be told from the fallback.
  void SetPort(int v);
  void SetUser(const std::string& v);

 private:
  // Evaluated on each access, so loading and saving cannot end up in different sections for the
  // same fTipo.
  std::string Secao() const { return fTipo == TTipoConector::tcLocal ? "Connection" : "Servidor"; }
  // alfabeto must be the same here and in GravarCodificado for a given key, otherwise the text
  // does not decode to what was stored.
  std::string LerCodificado(const std::string& chave, int alfabeto);
  void GravarCodificado(const std::string& chave, const std::string& valor, int alfabeto);

  TTipoConector fTipo;
  // Kept after the load because every setter except SetPassword encodes with it.
  int32_t fKey;
  std::string fDatabase, fHostName, fPassword, fUser;
  int fPort = 3306;
  // Recomputed by each Carregar, so it can return to false if the file no longer holds a readable
  // port.
  bool fPortGravado = false;
};

// TConfigIni keeps three more keys in this same INI section (BaixaAutomatica, ImpComprovante and
// PreVisualizarCFeNFCe), so a key added here must not reuse those names.
class TMiniImpressora : public TBaseConfig {
 public:
  void Carregar();
  // 3 when the key is missing, 0 when its text is not an integer; no upper limit is checked.
  int Fabricante() const { return fFabricante; }
  const std::string& Impressora() const { return fImpressora; }
  const std::string& Porta() const { return fPorta; }
  // Both key codes are -1 until set. They are read strictly, so malformed text stops the load.
  int KeyCode1() const { return fKeyCode1; }
  int KeyCode2() const { return fKeyCode2; }
  int BaudRate() const { return fBaudRate; }
  bool LogoLateral() const { return fLogoLateral; }
  bool QRCodeLateral() const { return fQRCodeLateral; }
  const std::string& Mensagem() const { return fMensagem; }
  // v is passed twice: once as the value to store, once as the new content of the field. The other
  // inline setters follow the same pattern.
  void SetFabricante(int v) { Gravar(kSecao, "fabricante", v, fFabricante, v); }
  void SetImpressora(const std::string& v) { Gravar(kSecao, "impressora", v, fImpressora, v); }
  void SetPorta(const std::string& v) { Gravar(kSecao, "porta", v, fPorta, v); }
  void SetKeyCode1(int v) { Gravar(kSecao, "keyCode1", v, fKeyCode1, v); }
  void SetKeyCode2(int v) { Gravar(kSecao, "keyCode2", v, fKeyCode2, v); }
  void SetBaudRate(int v) { Gravar(kSecao, "baudrate", v, fBaudRate, v); }
  void SetLogoLateral(bool v) { Gravar(kSecao, "logoLateral", v, fLogoLateral, v); }
  void SetQRCodeLateral(bool v) { Gravar(kSecao, "qrCodeLateral", v, fQRCodeLateral, v); }
  void SetMensagem(const std::string& v) { Gravar(kSecao, "mensagem", v, fMensagem, v); }

 private:
  // Shared by Carregar and the setters, so a key is read from the section it was written to.
  static constexpr const char* kSecao = "MiniImpressora";
  // The initial values repeat the defaults in Carregar; a changed default has to be changed in
  // both places.
  int fFabricante = 3;
  std::string fImpressora, fPorta = "COM0";
  int fKeyCode1 = -1, fKeyCode2 = -1, fBaudRate = 9600;
  bool fLogoLateral = false, fQRCodeLateral = true;
  std::string fMensagem = "Volte Sempre!!!";
};

// Both values are read leniently, so nothing in this section can stop the load through malformed
// text.
class TImpressoraMatricial : public TBaseConfig {
 public:
  void Carregar();
  int Tipo() const { return fTipo; }
  const std::string& Porta() const { return fPorta; }
  // The key is "usar", not "tipo"; Carregar reads the same name.
  void SetTipo(int v) { Gravar(kSecao, "usar", v, fTipo, v); }
  void SetPorta(const std::string& v) { Gravar(kSecao, "porta", v, fPorta, v); }

 private:
  // Spelled differently from the class name; files already written depend on this exact text.
  static constexpr const char* kSecao = "ImpressaoMatricial";
  int fTipo = 0;
  std::string fPorta;
};

// Holds the service's name, description and interval, and the day of the last sending, which is
// stored in another section.
class TServOnline : public TBaseConfig {
 public:
  void Carregar();
  const std::string& ServiceName() const { return fServiceName; }
  const std::string& ServiceDescription() const { return fServiceDescription; }
  // 10 when the key is missing or malformed. The unit is not recorded here and no lower limit is
  // checked.
  int TempoIntervalo() const { return fTempoIntervalo; }
  bool LogSinc() const { return fLogSinc; }
  TDateTime UltimoEnvio() const { return fUltimoEnvio; }
  void SetServiceName(const std::string& v) { Gravar(kSecao, "servicename", v, fServiceName, v); }
  void SetServiceDescription(const std::string& v) { Gravar(kSecao, "servicedescription", v, fServiceDescription, v); }
  void SetTempoIntervalo(int v) { Gravar(kSecao, "tempoIntervalo", v, fTempoIntervalo, v); }
  void SetLogSinc(bool v) { Gravar(kSecao, "LogSinc", v, fLogSinc, v); }
  // Wrapped in Variant::Date so that it is stored as a day number. The file drops any time of day,
  // while the field keeps v as given until the next load.
  void SetUltimoEnvio(TDateTime v) { Gravar("Email", "UltimoEnvio", Variant::Date(v), fUltimoEnvio, v); }

 private:
  static constexpr const char* kSecao = "sincserv";
  // Empty until Carregar runs: unlike the interval, these two have their default texts only there.
  std::string fServiceName, fServiceDescription;
  int fTempoIntervalo = 10;
  bool fLogSinc = false;
  TDateTime fUltimoEnvio = 0;
};

// The password is the only value here stored in protected form; the other texts are written as
// they are.
class TConcentradorVendas : public TBaseConfig {
 public:
  void Carregar();
  const std::string& Ambiente() const { return fAmbiente; }
  const std::string& Usuario() const { return fUsuario; }
  const std::string& Senha() const { return fSenha; }
  const std::string& IdEmpresa() const { return fIdEmpresa; }
  const std::string& IdLocal() const { return fIdLocal; }
  // Read strictly: a missing key gives 0, but text that is not an integer raises during the load.
  int Sincronizacao() const { return fSincronizacao; }
  void SetAmbiente(const std::string& v) { Gravar(kSecao, "Ambiente", v, fAmbiente, v); }
  void SetUsuario(const std::string& v) { Gravar(kSecao, "Usuario", v, fUsuario, v); }
  // Stored protected; an older file's plain password is converted when read.
  void SetSenha(const std::string& v);
  void SetIdEmpresa(const std::string& v) { Gravar(kSecao, "IdEmpresa", v, fIdEmpresa, v); }
  void SetIdLocal(const std::string& v) { Gravar(kSecao, "IdLocal", v, fIdLocal, v); }
  void SetSincronizacao(int v) { Gravar(kSecao, "Sincronizacao", v, fSincronizacao, v); }

 private:
  static constexpr const char* kSecao = "ConcentradorVendas";
  // fSenha holds the revealed password, not the text found in the file.
  std::string fAmbiente, fUsuario, fSenha, fIdEmpresa, fIdLocal;
  int fSincronizacao = 0;
};

// The serial settings are plain integers without a range check, unlike those of TBalanca, so their
// numbers must not be taken for the ordinals of the TSerial enums.
class TECF : public TBaseConfig {
 public:
  void Carregar();
  int Porta() const { return fPorta; }
  // -1 when the key is missing or malformed, which keeps that case apart from 0.
  int Impressora() const { return fImpressora; }
  const std::string& Mensagem() const { return fMensagem; }
  int Baud() const { return fBaud; }
  int Data() const { return fData; }
  int Parity() const { return fParity; }
  int Stop() const { return fStop; }
  int HandShake() const { return fHandShake; }
  bool HardFlow() const { return fHardFlow; }
  bool SoftFlow() const { return fSoftFlow; }
  int COOCancelavel() const { return fCOOCancelavel; }
  // Zero when the key is missing or the stored text cannot be parsed as an amount.
  Currency Subtotal1() const { return fSubtotal1; }
  Currency Subtotal2() const { return fSubtotal2; }
  bool EmitidoLX() const { return fEmitidoLX; }
  void SetPorta(int v) { Gravar(kSecao, "porta", v, fPorta, v); }
  void SetImpressora(int v) { Gravar(kSecao, "impressora", v, fImpressora, v); }
  void SetMensagem(const std::string& v) { Gravar(kSecao, "mensagem", v, fMensagem, v); }
  void SetBaud(int v) { Gravar(kSecao, "baud", v, fBaud, v); }
  void SetData(int v) { Gravar(kSecao, "data", v, fData, v); }
  void SetParity(int v) { Gravar(kSecao, "parity", v, fParity, v); }
  void SetStop(int v) { Gravar(kSecao, "stop", v, fStop, v); }
  void SetHandShake(int v) { Gravar(kSecao, "handShake", v, fHandShake, v); }
  void SetHardFlow(bool v) { Gravar(kSecao, "hardFlow", v, fHardFlow, v); }
  void SetSoftFlow(bool v) { Gravar(kSecao, "softFlow", v, fSoftFlow, v); }
  void SetCOOCancelavel(int v) { Gravar(kSecao, "COOCancelavel", v, fCOOCancelavel, v); }
  // The amount is stored with the system's decimal separator, for example "12,5" where that is a
  // comma, and LerMoeda turns it back.
  void SetSubtotal1(Currency v) { Gravar(kSecao, "Subtotal1", v, fSubtotal1, v); }
  void SetSubtotal2(Currency v) { Gravar(kSecao, "Subtotal2", v, fSubtotal2, v); }
  void SetEmitidoLX(bool v) { Gravar(kSecao, "EmitidoLX", v, fEmitidoLX, v); }

 private:
  static constexpr const char* kSecao = "ECF";
  int fPorta = 0, fImpressora = -1;
  std::string fMensagem;
  // These repeat the defaults in Carregar, which also apply when a stored number is malformed.
  int fBaud = 115200, fData = 8, fParity = 2, fStop = 0, fHandShake = 2;
  bool fHardFlow = true, fSoftFlow = false;
  int fCOOCancelavel = 0;
  Currency fSubtotal1, fSubtotal2;
  bool fEmitidoLX = false;
};

// Malformed "modelo" text falls back to 0; a malformed "gravaLog" raises and stops the load.
class TConcentrador : public TBaseConfig {
 public:
  void Carregar();
  int Modelo() const { return fModelo; }
  // A text, not a number, so "0" and a device name can both be stored.
  const std::string& Porta() const { return fPorta; }
  const std::string& IP() const { return fIP; }
  bool GravaLog() const { return fGravaLog; }
  void SetModelo(int v) { Gravar(kSecao, "modelo", v, fModelo, v); }
  void SetPorta(const std::string& v) { Gravar(kSecao, "porta", v, fPorta, v); }
  void SetIP(const std::string& v) { Gravar(kSecao, "ip", v, fIP, v); }
  void SetGravaLog(bool v) { Gravar(kSecao, "gravaLog", v, fGravaLog, v); }

 private:
  static constexpr const char* kSecao = "concentrador";
  int fModelo = 0;
  // The address defaults to the local machine.
  std::string fPorta = "0", fIP = "127.0.0.1";
  bool fGravaLog = false;
};

// A section with a single value, true unless the file says otherwise.
class TPdv : public TBaseConfig {
 public:
  void Carregar();
  bool EstoqueTempoReal() const { return fEstoqueTempoReal; }
  // The section name is written out here and again in Carregar; the two must be changed together.
  void SetEstoqueTempoReal(bool v) { Gravar("pdv", "estoqueTempoReal", v, fEstoqueTempoReal, v); }

 private:
  bool fEstoqueTempoReal = true;
};

// The model is read strictly, so a malformed number is reported at the load and not replaced by 0.
class TTerminal : public TBaseConfig {
 public:
  void Carregar();
  // The ordinal of the device layer's terminal model (0 none).
  int Modelo() const { return fModelo; }
  // Empty when no port has been stored; there is no default device name.
  const std::string& Porta() const { return fPorta; }
  bool Comutadora() const { return fComutadora; }
  void SetModelo(int v) { Gravar(kSecao, "modelo", v, fModelo, v); }
  void SetPorta(const std::string& v) { Gravar(kSecao, "porta", v, fPorta, v); }
  // Stored as "True" or "False", though a number edited into the file is also understood by
  // Carregar.
  void SetComutadora(bool v) { Gravar(kSecao, "comutadora", v, fComutadora, v); }

 private:
  static constexpr const char* kSecao = "Terminal";
  int fModelo = 0;
  std::string fPorta;
  bool fComutadora = false;
};

// Mixes both kinds of number reading: "Tipo" falls back to 0, while "PDV" and "PortaPinPad" raise
// on malformed text.
class TTEF : public TBaseConfig {
 public:
  void Carregar();
  bool AtivarTEF() const { return fAtivarTEF; }
  // 0 the other TEF client, 1 SiTef.
  int Tipo() const { return fTipo; }
  const std::string& CaminhoCupom() const { return fCaminhoCupom; }
  // 1 when the key is missing, unlike the other numbers of this section, which start at 0.
  int PDV() const { return fPDV; }
  const std::string& EnderecoIP() const { return fEnderecoIP; }
  // Kept as text, since its default "SE000001" begins with letters.
  const std::string& NumeroTerminal() const { return fNumeroTerminal; }
  int PortaPinPad() const { return fPortaPinPad; }
  // The maker of the program as the card networks know it: its name and its CNPJ (14 digits).
  const std::string& NomeSoftwareHouse() const { return fNomeSoftwareHouse; }
  const std::string& CNPJSoftwareHouse() const { return fCNPJSoftwareHouse; }
  // The software house's CNPJ for particular emitters: "emitter CNPJ=software-house CNPJ" pairs joined by ";",
  // the first pair of an emitter winning; empty until set.
  const std::string& CNPJSoftwareHousePorEmitente() const { return fCNPJSoftwareHousePorEmitente; }
  void SetAtivarTEF(bool v) { Gravar(kSecao, "AtivarTEF", v, fAtivarTEF, v); }
  // Pass only 0 or 1: the setter does not check, and Carregar turns any other number into 0 at the
  // next load.
  void SetTipo(int v) { Gravar(kSecao, "Tipo", v, fTipo, v); }
  void SetCaminhoCupom(const std::string& v) { Gravar(kSecao, "CaminhoCupom", v, fCaminhoCupom, v); }
  void SetPDV(int v) { Gravar(kSecao, "PDV", v, fPDV, v); }
  void SetEnderecoIP(const std::string& v) { Gravar(kSecao, "EnderecoIP", v, fEnderecoIP, v); }
  void SetNumeroTerminal(const std::string& v) { Gravar(kSecao, "NumeroTerminal", v, fNumeroTerminal, v); }
  void SetPortaPinPad(int v) { Gravar(kSecao, "PortaPinPad", v, fPortaPinPad, v); }
  void SetNomeSoftwareHouse(const std::string& v) { Gravar(kSecao, "NomeSoftwareHouse", v, fNomeSoftwareHouse, v); }
  // Stored as given; the length and digits are not checked here.
  void SetCNPJSoftwareHouse(const std::string& v) { Gravar(kSecao, "CNPJSoftwareHouse", v, fCNPJSoftwareHouse, v); }
  // v is the complete list and replaces the stored one. To add an emitter, the existing text has
  // to be extended, for example "A=B" to "A=B;C=D".
  void SetCNPJSoftwareHousePorEmitente(const std::string& v) {
    Gravar(kSecao, "CNPJSoftwareHousePorEmitente", v, fCNPJSoftwareHousePorEmitente, v);
  }

 private:
  static constexpr const char* kSecao = "TEF";
  bool fAtivarTEF = false;
  int fTipo = 0;
  std::string fCaminhoCupom;
  int fPDV = 1;
  // The address again defaults to the local machine, and both texts repeat the defaults in
  // Carregar.
  std::string fEnderecoIP = "127.0.0.1", fNumeroTerminal = "SE000001";
  int fPortaPinPad = 0;
  std::string fNomeSoftwareHouse = "Velmora", fCNPJSoftwareHouse, fCNPJSoftwareHousePorEmitente;
};

// Offers the session number in two ways: the value held in memory, and a fresh read for callers
// that need the file's current content.
class TSATIni : public TBaseConfig {
 public:
  void Carregar();
  // The value loaded at start (default 0).
  int NumeroSessao() const { return fNumeroSessao; }
  // Updates the file as well as the field, so GetNumeroSessao returns v on the next call unless
  // something else writes the key in between.
  void SetNumeroSessao(int v) { Gravar(kSecao, "NumeroSessao", v, fNumeroSessao, v); }
  // Read afresh from the file on every call, strictly, with default 1.
  int GetNumeroSessao();

 private:
  static constexpr const char* kSecao = "SAT";
  int fNumeroSessao = 0;
};

// All numbers here are read strictly and the three enums are also range-checked, so one bad entry
// in this section keeps GetInstance from succeeding.
class TBalanca : public TBaseConfig {
 public:
  void Carregar();
  // The ordinal of the device layer's scale model (0 none).
  int Modelo() const { return fModelo; }
  const std::string& Porta() const { return fPorta; }
  int Baud() const { return fBaud; }
  int Data() const { return fData; }
  // Can be used in a switch without a range check, because Carregar rejects numbers outside the
  // enum.
  TSerialParity Parity() const { return fParity; }
  TSerialStop Stop() const { return fStop; }
  TSerialHandShake HandShake() const { return fHandShake; }
  // The number is stored without comparing it with the known models.
  void SetModelo(int v) { Gravar(kSecao, "Modelo", v, fModelo, v); }
  void SetPorta(const std::string& v) { Gravar(kSecao, "Porta", v, fPorta, v); }
  void SetBaud(int v) { Gravar(kSecao, "Baud", v, fBaud, v); }
  void SetData(int v) { Gravar(kSecao, "Data", v, fData, v); }
  // The cast gives the ordinal that Ordinal checks when reading: pEven is stored as "2" and comes
  // back as pEven.
  void SetParity(TSerialParity v) { Gravar(kSecao, "Parity", static_cast<int>(v), fParity, v); }
  void SetStop(TSerialStop v) { Gravar(kSecao, "Stop", static_cast<int>(v), fStop, v); }
  // Stored as an ordinal too: hsRTS_CTS is written as "2".
  void SetHandShake(TSerialHandShake v) { Gravar(kSecao, "HandShake", static_cast<int>(v), fHandShake, v); }

 private:
  static constexpr const char* kSecao = "BALANCA";
  int fModelo = 0;
  std::string fPorta = "COM1";
  int fBaud = 9600, fData = 8;
  // The three initial values are the enums' ordinal 0, the same as the defaults in Carregar.
  TSerialParity fParity = TSerialParity::pNone;
  TSerialStop fStop = TSerialStop::s1;
  TSerialHandShake fHandShake = TSerialHandShake::hsNenhum;
};

namespace config {

// The NF-e settings of this machine (not the NF-e document).
class TNFe : public TBaseConfig {
 public:
  // A malformed "UsarUniDANFE" raises here; the path is taken as it stands and is not checked for
  // existence.
  void Carregar();
  bool UsarUniDANFE() const { return fUsarUniDANFE; }
  const std::string& CaminhoUniDANFE() const { return fCaminhoUniDANFE; }
  void SetUsarUniDANFE(bool v) { Gravar(kSecao, "UsarUniDANFE", v, fUsarUniDANFE, v); }
  // The path is independent of the switch: storing it does not turn UsarUniDANFE on.
  void SetCaminhoUniDANFE(const std::string& v) { Gravar(kSecao, "CaminhoUniDANFE", v, fCaminhoUniDANFE, v); }

 private:
  static constexpr const char* kSecao = "NFE";
  bool fUsarUniDANFE = false;
  std::string fCaminhoUniDANFE;
};

}  // namespace config

// The local REST access. Its user and password defaults are an installation's first values, to be changed.
class TAcessoREST : public TBaseConfig {
 public:
  // Gives user and password their first values, so they are already set before Carregar runs.
  TAcessoREST();
  // Replaces those values only where the file has the keys; the port is read strictly, with
  // default 8082.
  void Carregar();
  int Porta() const { return fPorta; }
  const std::string& Senha() const { return fSenha; }
  const std::string& Usuario() const { return fUsuario; }
  bool GravaLog() const { return fGravaLog; }
  // Changes the stored port and the field only; nothing here restarts a listener.
  void SetPorta(int v) { Gravar(kSecao, "Porta", v, fPorta, v); }
  void SetSenha(const std::string& v) { Gravar(kSecao, "Senha", v, fSenha, v); }
  void SetUsuario(const std::string& v) { Gravar(kSecao, "Usuario", v, fUsuario, v); }
  void SetGravaLog(bool v) { Gravar(kSecao, "GravaLog", v, fGravaLog, v); }

 private:
  static constexpr const char* kSecao = "AcessoREST";
  int fPorta = 8082;
  std::string fSenha, fUsuario;
  bool fGravaLog = false;
};

// Owns the section objects and also reads keys of its own through the inherited helpers. Those
// keys are spread over several sections, some of them shared with a section object.
class TConfigIni : public TBaseConfig {
  // A private tag that tells the loading constructor from the public one, so only the class itself
  // can start a load.
  struct TLoad {};

 public:
  // Never builds an object: the settings are reached through GetInstance.
  TConfigIni();

  // The one instance, loaded from the file on the first call. A failed load raises
  // "TConfigIni.GetInstance: " + the cause and leaves no instance.
  static TConfigIni& GetInstance();
  // Frees the instance; the next GetInstance reads the file again.
  static void DeleteInstance();

  // The section getters dereference without a test: the loading constructor fills every pointer or
  // raises, so an existing instance has them all. The references end with DeleteInstance.
  TConectorZeos& ConectorLocal() { return *fConectorLocal; }
  TConectorZeos& ConectorServidor() { return *fConectorServidor; }
  TMiniImpressora& MiniImpressora() { return *fMiniImpressora; }
  TImpressoraMatricial& ImpressoraMatricial() { return *fImpressoraMatricial; }
  TECF& ECF() { return *fECF; }
  TConcentrador& Concentrador() { return *fConcentrador; }
  TPdv& Pdv() { return *fPdv; }
  TTerminal& Terminal() { return *fTerminal; }
  TTEF& TEF() { return *fTEF; }
  TServOnline& ServOnline() { return *fServOnline; }
  TConcentradorVendas& ConcentradorVendas() { return *fConcentradorVendas; }
  TSATIni& SAT() { return *fSAT; }
  TBalanca& Balanca() { return *fBalanca; }
  config::TNFe& NFE() { return *fNFE; }
  TAcessoREST& AcessoREST() { return *fAcessoREST; }

  // 0 when no check has been recorded or the stored text is malformed.
  TDateTime UltChecAtualizacao() const { return fUltChecAtualizacao; }
  // Held in the file as a scrambled "S" or "N", not as "True" or "False" like the other switches.
  bool Sincronizar() const { return fSincronizar; }
  int IdCaixa() const { return fIdCaixa; }
  bool BaixaAutomatica() const { return fBaixaAutomatica; }
  bool ImpComprovante() const { return fImpComprovante; }
  bool BackupAutomatico() const { return fBackupAutomatico; }
  int TelaInicial() const { return fTelaInicial; }
  bool GerarEntrega() const { return fGerarEntrega; }
  int TipoBalanca() const { return fTipoBalanca; }
  bool GerarResumoCliente() const { return fGerarResumoCliente; }
  bool GerarComprovante() const { return fGerarComprovante; }
  bool GerarResumoProduto() const { return fGerarResumoProduto; }
  TDateTime AlertaRAC() const { return fAlertaRAC; }
  bool TelaECFAberta() const { return fTelaECFAberta; }
  bool PreVisualizarCFeNFCe() const { return fPreVisualizarCFeNFCe; }
  bool BloquearFinalizacao() const { return fBloquearFinalizacao; }

  // The section is spelled "infoGeral" here and in the constructor, while other keys use
  // "InfoGeral"; keep each key's two spellings alike.
  void SetUltChecAtualizacao(TDateTime v) {
    Gravar("infoGeral", "ultimaChecagemAtualizacao", Variant::Date(v), fUltChecAtualizacao, v);
  }
  // Defined apart from the inline setters because the text must be scrambled before it is written.
  void SetSincronizar(bool v);
  void SetIdCaixa(int v) { Gravar("InfoGeral", "idCaixa", v, fIdCaixa, v); }
  // Writes into the printer's section, but the value is reached through TConfigIni and not through
  // MiniImpressora().
  void SetBaixaAutomatica(bool v) { Gravar("MiniImpressora", "BaixaAutomatica", v, fBaixaAutomatica, v); }
  void SetImpComprovante(bool v) { Gravar("MiniImpressora", "ImpComprovante", v, fImpComprovante, v); }
  void SetBackupAutomatico(bool v) { Gravar("InfoGeral", "BackupAutomatico", v, fBackupAutomatico, v); }
  void SetTelaInicial(int v) { Gravar("InfoGeral", "TelaInicial", v, fTelaInicial, v); }
  void SetGerarEntrega(bool v) { Gravar("vendas", "GerarEntrega", v, fGerarEntrega, v); }
  void SetTipoBalanca(int v) { Gravar("InfoGeral", "TipoBalanca", v, fTipoBalanca, v); }
  // The three receipt switches share one section; each is stored separately, and changing one does
  // not affect the others.
  void SetGerarResumoCliente(bool v) {
    Gravar("comprovante_entrega_parcial", "gerar_resumo_cliente", v, fGerarResumoCliente, v);
  }
  void SetGerarComprovante(bool v) {
    Gravar("comprovante_entrega_parcial", "gerar_comprovante", v, fGerarComprovante, v);
  }
  void SetGerarResumoProduto(bool v) {
    Gravar("comprovante_entrega_parcial", "gerar_resumo_produto", v, fGerarResumoProduto, v);
  }
  // Stored as a whole day number, so a time of day in v is lost at the next load.
  void SetAlertaRAC(TDateTime v) { Gravar("infoGeral", "alertaRAC", Variant::Date(v), fAlertaRAC, v); }
  void SetTelaECFAberta(bool v) { Gravar("InfoGeral", "TelaECFAberta", v, fTelaECFAberta, v); }
  void SetPreVisualizarCFeNFCe(bool v) {
    Gravar("MiniImpressora", "PreVisualizarCFeNFCe", v, fPreVisualizarCFeNFCe, v);
  }
  void SetBloquearFinalizacao(bool v) { Gravar("vendas", "BloquearFinalizacao", v, fBloquearFinalizacao, v); }

 private:
  // Does the whole load. Private, so GetInstance is the only way to an object and can add its own
  // text to the cause of a failure.
  explicit TConfigIni(TLoad);
  // The single holder used by GetInstance and DeleteInstance; it is empty before the first load
  // and after a delete.
  static std::unique_ptr<TConfigIni>& Instance();

  // Each section is owned here alone and freed with the instance. A new section needs a member, a
  // getter, and its creation and Carregar call in the constructor.
  std::unique_ptr<TConectorZeos> fConectorLocal, fConectorServidor;
  std::unique_ptr<TMiniImpressora> fMiniImpressora;
  std::unique_ptr<TImpressoraMatricial> fImpressoraMatricial;
  std::unique_ptr<TECF> fECF;
  std::unique_ptr<TConcentrador> fConcentrador;
  std::unique_ptr<TPdv> fPdv;
  std::unique_ptr<TTerminal> fTerminal;
  std::unique_ptr<TTEF> fTEF;
  std::unique_ptr<TServOnline> fServOnline;
  std::unique_ptr<TConcentradorVendas> fConcentradorVendas;
  std::unique_ptr<TSATIni> fSAT;
  std::unique_ptr<TBalanca> fBalanca;
  std::unique_ptr<config::TNFe> fNFE;
  std::unique_ptr<TAcessoREST> fAcessoREST;

  // Day numbers, where 0 means that no date is stored.
  TDateTime fUltChecAtualizacao = 0, fAlertaRAC = 0;
  bool fSincronizar = false;
  int fIdCaixa = 0, fTelaInicial = 0, fTipoBalanca = 0;
  // These switches repeat the defaults passed in the loading constructor, which sets every one of
  // them again.
  bool fBaixaAutomatica = true, fImpComprovante = true, fBackupAutomatico = true, fGerarEntrega = false;
  bool fGerarResumoCliente = false, fGerarComprovante = true, fGerarResumoProduto = true;
  bool fTelaECFAberta = false, fPreVisualizarCFeNFCe = false, fBloquearFinalizacao = false;
};
