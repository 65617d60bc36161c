#pragma once
// TDAZoPosPrinter: the receipt-printer component. Callers write text in the tag language; the component turns
// it into the printer's code page, has the selected dialect translate every tag into command bytes, adds the
// initialisation the printer needs and sends the bytes through its TDAZoDevice. TDAZoPosPrinterClass is the
// dialect base (plain text); the dialects live in dialects/.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/cheque/pos_cheques.h"
#include "devices/posprinter/image.h"
#include "devices/posprinter/tag_processor.h"
#include "devices/transports/device.h"
#include "dfe/component.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

class EPosPrinterException : public EDAZoException {
 public:
  using EDAZoException::EDAZoException;
};

enum class TDAZoPosPrinterModelo {
  ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox, ppEscDiebold, ppEscEpsonP2, ppCustomPos,
  ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppExterno
};
enum class TDAZoPosTipoFonte {
  ftNormal, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB, ftAlturaDupla
};
using TDAZoPosFonte = std::set<TDAZoPosTipoFonte>;
enum class TDAZoPosTipoAlinhamento { alEsquerda, alCentro, alDireita };
enum class TDAZoPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
enum class TDAZoPosTipoCorte { ctTotal, ctParcial };
enum class TDAZoPosDirecao { dirEsquerdaParaDireita, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo };
enum class TDAZoPosTipoStatus {
  stErro, stApenasEscrita, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine, stTampaAberta,
  stErroLeitura, stSlip, stMICR, stAguardandoSlip, stTOF, stBOF
};
using TDAZoPosPrinterStatus = std::set<TDAZoPosTipoStatus>;

// "ppEscPosEpson" and so on, as logged.
std::string NomeModelo(TDAZoPosPrinterModelo modelo);
// Windows code page of the printer page; 0 for pcNone.
int NumeroPaginaCodigo(TDAZoPosPaginaCodigo pagina);

struct TDAZoConfigGaveta {
  int TempoON = 50;
  int TempoOFF = 200;
  bool SinalInvertido = false;
};
struct TDAZoConfigLogo {
  int KeyCode1 = 32;
  int KeyCode2 = 32;
  int FatorX = 1;
  int FatorY = 1;
  bool IgnorarLogo = false;
};
struct TDAZoConfigModoPagina {
  TDAZoPosDirecao Direcao = TDAZoPosDirecao::dirEsquerdaParaDireita;
  int EspacoEntreLinhas = 0;
  int Largura = 0;
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
};
struct TDAZoConfigQRCode {
  int Tipo = 2;
  int LarguraModulo = 4;
  int ErrorLevel = 0;
};

// One byte string a command of the dialect; empty means the printer has no such command.
struct TDAZoPosComandos {
  TDAZoPosComandos() { Clear(); }
  // PuloDeLinha LF, PuloDePagina FF, everything else empty.
  void Clear() { *this = TDAZoPosComandos(0); }

  AnsiString Beep, AlinhadoCentro, AlinhadoDireita, AlinhadoEsquerda, CorteParcial, DesligaAlturaDupla,
      DesligaInvertido, DesligaModoPagina, EspacoEntreLinhasPadrao, ImprimePagina, LigaAlturaDupla, LigaInvertido,
      FonteNormal, LigaCondensado, CorteTotal, EspacoEntreLinhas, LigaExpandido, DesligaCondensado,
      DesligaExpandido, DesligaItalico, DesligaNegrito, DesligaSublinhado, FonteA, FonteB, LigaItalico,
      LigaModoPagina, LigaNegrito, LigaSublinhado, PuloDeLinha, PuloDePagina, Zera;

 private:
  explicit TDAZoPosComandos(int) : PuloDeLinha("\n"), PuloDePagina("\f") {}
};

// Normal-font columns over condensed and over expanded columns.
struct TDAZoPosRazaoColunaFonte {
  double Condensada = 0.75;
  double Expandida = 2.0;
};

struct TDAZoPoint {
  int X = 0;
  int Y = 0;
};

class TDAZoPosPrinter;
class TDAZoPosPrinterHook;

// The dialect base: plain text, every command empty. Builders only build bytes; the component sends them.
class TDAZoPosPrinterClass {
 public:
  explicit TDAZoPosPrinterClass(TDAZoPosPrinter& AOwner);
  virtual ~TDAZoPosPrinterClass() = default;
  TDAZoPosPrinterClass(const TDAZoPosPrinterClass&) = delete;
  TDAZoPosPrinterClass& operator=(const TDAZoPosPrinterClass&) = delete;

  TDAZoPosComandos Cmd;
  TDAZoPosRazaoColunaFonte RazaoColunaFonte;
  std::vector<std::string> TagsNaoSuportadas;
  std::string ModeloStr = "Texto";
  TDAZoPosPrinter& PosPrinter() { return fpPosPrinter; }

  virtual void AntesDecodificar(AnsiString& ABinaryString);
  virtual void AdicionarBlocoResposta(const AnsiString& ConteudoBloco);
  virtual void DepoisDecodificar(AnsiString& ABinaryString);
  // True when the dialect translated the tag itself.
  virtual bool TraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida);
  virtual bool TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco, AnsiString& BlocoTraduzido);
  // The code itself, as text.
  virtual AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo);
  virtual AnsiString ComandoQrCode(const AnsiString& ACodigo);
  // 0: the default spacing; else the prefix and the byte, or nothing without a prefix.
  virtual AnsiString ComandoEspacoEntreLinhas(int Espacos);
  virtual AnsiString ComandoPaginaCodigo(TDAZoPosPaginaCodigo APagCodigo);
  virtual AnsiString ComandoGaveta(int NumGaveta);
  // Spacing and code page of the owner.
  virtual AnsiString ComandoInicializa();
  // n times a blank and the line feed.
  virtual AnsiString ComandoPuloLinhas(int NLinhas);
  virtual AnsiString ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar);
  virtual AnsiString ComandoConfiguraModoPagina();
  virtual AnsiString ComandoPosicionaModoPagina(TDAZoPoint APoint);
  virtual AnsiString ComandoCarregaCheque(bool LerCMC7, int SegundosEspera);
  virtual AnsiString ComandoEjetarCheque();
  virtual void Configurar();
  virtual void LerStatus(TDAZoPosPrinterStatus& AStatus);
  virtual std::string LerInfo();
  virtual AnsiString ComandoLerCMC7(int SegundosEspera);
  virtual std::string LeituraCheque();
  virtual AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight);
  virtual AnsiString ComandoLogo();
  virtual AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight);
  virtual AnsiString ComandoApagarLogo();

  // A picture file or a one-bit BMP's bytes made a raster and handed to ComandoImprimirImagemRasterStr or
  // ComandoGravarLogoRasterStr; nothing for a blank file name.
  AnsiString ComandoImprimirImagemArquivo(const std::string& ArquivoImagem);
  AnsiString ComandoImprimirImagemStream(const AnsiString& ABMPStream);
  AnsiString ComandoGravarLogoArquivo(const std::string& ArquivoImagem);
  AnsiString ComandoGravarLogoStream(const AnsiString& ABMPStream);
  // Empty for a blank name; raises "Arquivo: <name> não encontrado"; a file the picture loader refuses raises
  // the loader's error.
  TDAZoRaster ArquivoImagemToRasterStr(const std::string& ArquivoImagem);

 protected:
  TDAZoPosPrinter& fpPosPrinter;
};

using TDAZoOnEnviarStringDevice = std::function<void(const AnsiString& Linha, bool& Tratado)>;

// What the cheque wait is doing when it calls its event: the operation waited for, a pause, its end.
enum class TDAZoPosOperacaoCheque { agcImpressao, agcLerCMC7, agcSleep, agcCancelado, agcConcluido };
// Setting Cancelar (or calling EjetarCheque) ends the wait as cancelled.
using TDAZoOnAguardarCheque =
    std::function<void(const TDAZoPosPrinterStatus& Status, TDAZoPosOperacaoCheque Operacao, bool& Cancelar)>;

class TDAZoPosPrinter : public TDAZoComponent {
 public:
  TDAZoPosPrinter();
  // Drops the hook and frees the dialect unless it is the external one.
  ~TDAZoPosPrinter() override;
  TDAZoPosPrinter(const TDAZoPosPrinter&) = delete;
  TDAZoPosPrinter& operator=(const TDAZoPosPrinter&) = delete;

  // ---- settings ----
  std::string ArqLOG;
  int ColunasFonteNormal = 48;
  TDAZoECFConfigBarras ConfigBarras;
  TDAZoConfigGaveta ConfigGaveta;
  TDAZoConfigLogo ConfigLogo;
  TDAZoConfigModoPagina ConfigModoPagina;
  TDAZoConfigQRCode ConfigQRCode;
  bool ControlePorta = false;
  bool CortaPapel = true;
  TDAZoDevice& Device() { return *fDevice; }
  int EspacoEntreLinhas = 0;
  bool IgnorarTags() const { return fTagProcessor.IgnorarTags(); }
  void SetIgnorarTags(bool valor) { fTagProcessor.SetIgnorarTags(valor); }
  bool TraduzirTags() const { return fTagProcessor.TraduzirTags(); }
  void SetTraduzirTags(bool valor) { fTagProcessor.SetTraduzirTags(valor); }
  int LinhasBuffer = 0;
  int LinhasEntreCupons = 0;
  TDAZoPosPrinterModelo Modelo() const noexcept { return fModelo; }
  // Deactivates first; ppExterno without ModeloExterno raises "Nenhum Modelo Externo atribuído".
  void SetModelo(TDAZoPosPrinterModelo AValue);
  TDAZoOnEnviarStringDevice OnEnviarStringDevice;
  TDAZoGravarLog OnGravarLog;
  TDAZoPosPaginaCodigo PaginaDeCodigo = TDAZoPosPaginaCodigo::pc850;
  const std::string& Porta() const { return fDevice->Porta(); }
  void SetPorta(const std::string& valor) { fDevice->SetPorta(valor); }
  TDAZoPosTipoCorte TipoCorte = TDAZoPosTipoCorte::ctTotal;
  bool VerificarImpressora = false;

  // ---- state ----
  bool Ativo() const noexcept { return fAtivo; }
  void SetAtivo(bool valor) { valor ? Ativar() : Desativar(); }
  TDAZoPosTipoAlinhamento Alinhamento() const noexcept { return fAlinhamento; }
  const TDAZoPosFonte& FonteStatus() const noexcept { return fFonteStatus; }
  bool ModoPagina() const noexcept { return fModoPagina; }
  bool Inicializada() const noexcept { return fInicializada; }
  const std::vector<std::string>& Buffer() const noexcept { return fBuffer; }
  // Adds a line; prints the buffer when it holds more than LinhasBuffer lines.
  void AdicionarLinhaBuffer(const std::string& linha);
  // Empties the buffer without printing it.
  void LimparBuffer() noexcept { fBuffer.clear(); }
  int Colunas() const;
  int ColunasFonteCondensada() const;
  int ColunasFonteExpandida() const;
  int TemGuilhotina = -2;
  int TemCheque = -2;
  int TemAutenticacao = -2;
  int TemMICR = -2;
  const std::vector<std::string>& TagsNaoSuportadas() const { return fPosPrinter->TagsNaoSuportadas; }
  TDAZoTagProcessor& TagProcessor() { return fTagProcessor; }
  TDAZoPosPrinterClass& PosPrinter() { return *fPosPrinter; }
  TDAZoPosPrinterClass* ModeloExterno() const noexcept { return fModeloExterno; }
  // Not owned; nullptr selects ppTexto and keeps the stored reference.
  void SetModeloExterno(TDAZoPosPrinterClass* AValue);
  // The maker-library adapter of a library ("DLL") port, or nullptr.
  TDAZoPosPrinterHook* Hook() const noexcept { return fHook.get(); }

  // ---- operations ----
  // Raises "Porta: <p> não está conectada a uma Impressora" for a USB label printer or fiscal device, and the
  // hook errors for a library port; a failed activation leaves the component inactive and the hook dropped.
  void Ativar();
  void Desativar();
  // Buffer lines, then the text: code page, line breaks, tags, sent Copias times.
  void Imprimir(const std::string& AString = "", bool PulaLinha = false, bool DecodificarTags = true,
                bool CodificarPagina = true, int Copias = 1);
  void ImprimirLinha(const std::string& AString);
  // Buffer first, then the bytes as they are.
  void ImprimirCmd(const AnsiString& AString);
  // Every "<" made the escape tag, so outside text can never act as a tag.
  static std::string EscaparTexto(const std::string& AString);
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true);
  void ImprimirTags();
  void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = true);

  // Reset, initialise and the paper.
  void Zerar();
  void Inicializar();
  void Reset();
  void PularLinhas(int NumLinhas = 0);
  void CortarPapel(bool Parcial = false);
  void AbrirGaveta(int NumGaveta = 1);
  // Sends the command and reads the answer, restoring the device's time-out and byte interval.
  AnsiString TxRx(const AnsiString& ACmd, int BytesToRead = 1, int ATimeOut = 500, bool WaitForTerminator = false);
  // Tries up to `Tentativas` times (0: once); a write-only port gives only stApenasEscrita. Never raises.
  TDAZoPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
  std::string LerInfoImpressora();

  // Barcode code prepared for its tag, cut to 255 bytes.
  AnsiString AjustarCodBarras(const AnsiString& ACodigo, const std::string& ATag) const;
  int CalcularAlturaQRCodeAlfaNumM(const std::string& QRCodeData) const;
  // Tags that set the page-mode region.
  std::string ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura, int ALargura);
  int CalcularAlturaTexto(int Linhas) const;
  int CalcularLinhasAltura(int Altura) const;

  // Pictures and stored logos; a negative key code or factor keeps the one in ConfigLogo.
  void ImprimirImagemArquivo(const std::string& ArquivoImagem);
  void ImprimirImagemStream(const AnsiString& ABMPStream);
  void ImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight);
  void ImprimirLogo(int AKC1 = -1, int AKC2 = -1, int AFatorX = -1, int AFatorY = -1);
  void GravarLogoArquivo(const std::string& ArquivoImagem, int AKC1 = -1, int AKC2 = -1);
  void GravarLogoStream(const AnsiString& ABMPStream, int AKC1 = -1, int AKC2 = -1);
  void ApagarLogo(int AKC1 = -1, int AKC2 = -1);

  // Reads the capability values of the identification.
  void LerCapacidades();

  // ---- cheques ----
  TDAZoOnAguardarCheque OnAguardarCheque;
  TDAZoPosCheques& PosCheques() noexcept { return fPosCheques; }
  // Loads the cheque, waits for it and reads its band when LerCMC7 asks and a MICR reader answers, then prints
  // the fields at the bank's layout in page mode. Raises "Sem Impressora de Cheques" and
  // "Erro ao ler coordenadas do Banco: <bank>"; a wait that ends without the cheque prints nothing.
  void ImprimirCheque(int CodBanco, double AValor, TDateTime ADataEmissao, const std::string& AFavorecido,
                      const std::string& ACidade, const std::string& AComplemento, bool LerCMC7 = false,
                      int SegundosEspera = 5);
  // One text at a point in millimetres of the cheque.
  void ImprimirTextoCheque(int X, int Y, const std::string& AString, bool AguardaCheque = true,
                           int SegundosEspera = 5);
  // Also ends a running wait as cancelled.
  void EjetarCheque();
  // Raises on a write-only port and "Sem leitor MICR".
  void LerCMC7(bool AguardaCheque = true, int SegundosEspera = 5);
  // The band the dialect read last.
  std::string LeituraCheque();

 private:
  // True when the cheque is in place; false at once without a readable cheque station or a waiting slip, and
  // false, as cancelled, when the printer stops answering.
  bool AguardarCheque(TDAZoPosOperacaoCheque Operacao);
  void LerCapacidadesPendentes();
  AnsiString ComandoPaginaCheque();
  AnsiString ComandoCampoCheque(TDAZoPosChequePonto P, const std::string& ATexto);
  AnsiString ComandoFimPaginaCheque();
  void EnviarStringDevice(AnsiString AString);
  AnsiString CodificarPaginaDeCodigo(const std::string& ATexto) const;
  void TraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida);
  void TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco, AnsiString& BlocoTraduzido);
  void RegistrarTags();
  // The "<bmp>" block: ASCII art, a BMP in Base64 or a file name.
  AnsiString TraduzirImagem(const AnsiString& ConteudoBloco);
  void GuardarCodigosLogo(int AKC1, int AKC2);
  void LiberarDialeto();
  bool ImpressoraPermiteLeitura() const;
  // Library ports: picks, creates, initialises and routes the hook (a hook of the same brand stays).
  void AtivarHook();
  // Clears the device's routing and frees the hook.
  void LiberarHook();

  std::unique_ptr<TDAZoDevice> fDevice;
  TDAZoTagProcessor fTagProcessor;
  TDAZoPosPrinterClass* fPosPrinter = nullptr;  // owned unless it is fModeloExterno
  TDAZoPosPrinterClass* fModeloExterno = nullptr;
  TDAZoOnEnviarStringDevice fOnEnviarStringDeviceSalvo;
  TDAZoPosPrinterModelo fModelo = TDAZoPosPrinterModelo::ppTexto;
  bool fAtivo = false;
  TDAZoPosTipoAlinhamento fAlinhamento = TDAZoPosTipoAlinhamento::alEsquerda;
  TDAZoPosFonte fFonteStatus{TDAZoPosTipoFonte::ftNormal};
  bool fModoPagina = false;
  bool fInicializada = false;
  std::vector<std::string> fBuffer;
  TDAZoPosCheques fPosCheques;
  bool fCancelarAguardarCheque = false;
  std::unique_ptr<TDAZoPosPrinterHook> fHook;
};
