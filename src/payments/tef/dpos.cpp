/*
 * Runs payments, cancellations, confirmations and reprints through the D-TEF library, with a
 * TBiblioteca local to each operation so that the library is released when the method ends.
 * Arguments travel as NUL-terminated buffers built by Campo, and the status codes are kept in
 * nRetorno. A payment takes the longest path: it lists the receipt files, calls the library,
 * settles the control number by listing them again, reads two log records into the members and
 * registers the transaction. GetDadosNFCe and GetDesconto then answer from those members, while
 * GetImpressao reads the receipt file that the current print type points to.
 */
#include "payments/tef/dpos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config_ini.h"
#include "platform/dynlib/library.h"
#include "platform/rtl/text.h"

namespace {

// Each key has four characters, the length to which GetDadosTransacao pads the network code before
// it looks for "code=". A code without a row, such as 0124, leaves the institution's name empty.
const char* const kRedes[] = {
    "0001=Cielo", "0002=D-TEF 5", "0003=Nexxera", "0004=CooperCard", "0005=Vida Link", "0006=Oboé", "0007=Redecard",
    "0008=PrevSaúde", "0009=Dacasa", "0010=Comunix", "0011=EDM", "0012=Paggo", "0013=IBI Gen", "0014=Credi-Shop",
    "0015=Sicredi", "0016=Credmais", "0017=Amex", "0018=Tecban", "0019=Validata", "0020=Ultragaz", "0021=Fan Card",
    "0022=GetNet", "0023=Banrisul", "0024=One Card", "0025=IBI", "0026=GetNet LAC", "0027=Banescard", "0028=Neus",
    "0029=Central Card", "0030=Orbitall", "0031=Aura", "0032=Hipercard", "0033=UseCred", "0034=ComproCard",
    "0035=Itaú", "0036=Bradesco", "0037=Serasa", "0038=Special Card", "0039=ACSP", "0040=Teledata", "0041=Tivit",
    "0042=CDL Rio", "0043=Bozano", "0044=Fininvest", "0045=Qualycard", "0046=Direção", "0047=Multicheque",
    "0048=Poupcard", "0049=Sorocred", "0050=Chq Cardápio", "0051=Vale Refeição", "0052=SPC Brasil", "0053=SPC Poa",
    "0054=Losango", "0055=Zogbi", "0056=SPC Londrina", "0057=ACC Card", "0058=PortalCard", "0059=Corres Bancário",
    "0060=Resomaq", "0061=Softway", "0062=Intellisys", "0063=Banpará", "0064=Evangélico", "0065=Vale Card",
    "0066=Worker Card", "0067=Banese", "0068=PamCard", "0069=Telenet", "0070=Private Direção", "0071=Senffnet",
    "0072=ChequePre", "0073=PBM ePharma", "0074=PBM GetNet", "0075=PBM SevenPDV", "0076=PBM Funcional",
    "0077=Sysdata", "0078=ACPR", "0079=Policard", "0080=Expansiva", "0081=Credsystem", "0082=SmartShop",
    "0083=TelecomNet", "0084=CrediAliment", "0085=CheckExpress", "0086=WAPPA", "0087=Simers", "0088=Aut Dir Crachá",
    "0089=UpSight", "0090=Tendência", "0091=Autorizador POS", "0092=Accor", "0093=Cartesys 94",
    "00RV=95 Comunix Visa", "0096=DMCard", "0097=3ia", "0098=FirstData", "0099=SMC", "0100=Febraban",
    "0101=Siga Cred", "0102=Guedes Card", "0103=BR Premmia", "0104=Trel", "0105=epay", "0106=ICI", "0107=Netpoints",
    "0108=Algorix", "0109=Borba Card", "0110=Givex", "0111=Elavon", "0112=OrgCard", "0113=CSU", "0114=ECX Card",
    "0115=Brasil Card", "0116=Nalin", "0117=Libercard", "0118=Smart.Net", "0119=Mettacard", "0120=Rodobens",
    "0121=Global Payments", "0122=Sollus", "0123=Now Prepay", "0126=Nutricash", "0127=Stone", "0128=Ecopag",
    "0129=Cabal", "0130=Tribanco", "0131=Biz", "0136=Sipag",
};

const char* const kNaoEfetuada = "Transação não efetuada.";

// A NUL-terminated field buffer of at least `tamanho` bytes plus the NUL, holding the text cut to `largura`.
std::vector<char> Campo(const std::string& texto, size_t largura, size_t tamanho = 0) {
  // Zero filling ends the text for the library and leaves room for what it writes back: Campo("",
  // 6, 100) gives 101 NUL bytes. A short text is followed by NULs, not blanks, so any padding is
  // up to the caller.
  std::vector<char> b(std::max(tamanho, largura) + 1, '\0');
  std::memcpy(b.data(), texto.data(), std::min(texto.size(), largura));
  return b;
}

// The search for the NUL stops at the buffer's size, so a buffer filled to its last byte is still
// read within its bounds.
std::string Texto(const std::vector<char>& b) { return std::string(b.data(), strnlen(b.data(), b.size())); }

// Characters [de, ate] (1-based) of the record; as much as there is.
std::string Posicoes(const std::string& registro, size_t de, size_t ate) {
  // Keeps the start inside the record, as substr throws beyond the end. Positions 74 to 77 become
  // substr(73, 4), and a record of 75 characters gives two of them.
  if (registro.size() < de) return {};
  return registro.substr(de - 1, ate - de + 1);
}

bool SoDigitos(const std::string& t) {
  // Empty text is no number, so a text accepted here can go straight to stoi or stoll. The
  // unsigned char matters because isdigit is undefined for negative values, which accented letters
  // can be.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string DoisDigitos(int n) { return Concat(n < 10 ? "0" : "", std::to_string(n)); }

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  std::string l;
  while (std::getline(in, l)) {
    // LerTexto opens files in binary mode, so the CR of a CR LF line end is still present and is
    // dropped here.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(std::move(l));
  }
  return r;
}

// An empty name, a missing file and a failed read all give an empty text, so callers cannot tell
// them apart.
std::string LerTexto(const std::string& arquivo) {
  if (arquivo.empty()) return {};
  try {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return in.bad() ? std::string() : ss.str();
  } catch (...) {
    return {};
  }
}

}  // namespace

// The library for one operation: loaded by the constructor when it can be, freed by the destructor.
class TDPOS::TBiblioteca {
 public:
  explicit TBiblioteca(const std::string& caminho) {
    try {
      lib_.Open(caminho);
    } catch (const dynlib::EDynLibError&) {
      // Not loaded: every entry point is absent.
    }
  }
  bool Carregada() const { return lib_.Loaded(); }
  // The entry point's code, or 11 when it is absent.
  template <class... A>
  int Codigo(const char* nome, A... args) {
    // The signature is built from the types of the arguments passed, so every call site defines
    // it. Adding or retyping an argument changes how the library is called, and the compiler
    // cannot check that against the library.
    auto* f = lib_.Function<int(A...)>(nome);
    return f ? f(args...) : 11;
  }
  // An entry point without a result; nothing when absent.
  template <class... A>
  void Procedimento(const char* nome, A... args) {
    if (auto* f = lib_.Function<void(A...)>(nome)) f(args...);
  }

 private:
  dynlib::TLibrary lib_;
};

TDPOS::TDPOS(std::string biblioteca) : biblioteca_(std::move(biblioteca)), TabelaRedesAut(std::begin(kRedes), std::end(kRedes)) {}

// Keeps the code for Retorno() and raises for 11, which stands both for an entry point that Codigo
// did not find and for the same answer from the library itself. Other codes go back to the caller
// to judge.
int TDPOS::Chamada(TBiblioteca&, int codigo) {
  nRetorno = codigo;
  if (codigo == 11) throw Exception(kNaoEfetuada);
  return codigo;
}

std::string TDPOS::PastaCupom() const {
  std::string pasta = TConfigIni::GetInstance().TEF().CaminhoCupom();
  // Callers append "/" and a file name, so "C:\TEF\" becomes "C:/TEF" here; a lone "/" is kept.
  std::replace(pasta.begin(), pasta.end(), '\\', '/');
  while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
  return pasta;
}

std::string TDPOS::ArquivoComprovante(const std::string& numeroControle) const {
  // The number becomes a file name, so separators, dots and blanks are refused before a path is
  // built. LerTexto then gets an empty name and reads nothing.
  if (numeroControle.empty() || numeroControle.size() > 6 ||
      !std::all_of(numeroControle.begin(), numeroControle.end(), [](unsigned char c) { return std::isalnum(c); }))
    return {};
  std::string pdv = std::to_string(TConfigIni::GetInstance().TEF().PDV());
  // Terminal 7 gives "007", so the receipt of 000123 is "000123.007"; four digits are kept whole.
  // Comprovantes must build the extension in the same way.
  if (pdv.size() < 3) pdv.insert(0, 3 - pdv.size(), '0');
  return PastaCupom() + "/" + numeroControle + "." + pdv;
}

std::string TDPOS::LerComprovante() { return LerTexto(ArquivoComprovante(NumControle())); }

std::map<std::string, std::filesystem::file_time_type> TDPOS::Comprovantes() const {
  std::map<std::string, std::filesystem::file_time_type> r;
  std::string pdv = std::to_string(TConfigIni::GetInstance().TEF().PDV());
  if (pdv.size() < 3) pdv.insert(0, 3 - pdv.size(), '0');
  // With an error code, a folder that is missing or cannot be opened gives an empty map in place
  // of an exception.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(PastaCupom(), ec), fim; !ec && it != fim; it.increment(ec))
    if (it->path().extension() == "." + pdv) r[it->path().stem().string()] = it->last_write_time(ec);
  return r;
}

bool TDPOS::InicializaDia() {
  TBiblioteca lib(biblioteca_);
  // Procedimento does nothing when the library or the entry point is absent, so the result does
  // not tell whether the manager was reached.
  lib.Procedimento("InicializaDPOS");
  return true;
}

bool TDPOS::FinalizaDia() {
  TBiblioteca lib(biblioteca_);
  lib.Procedimento("FinalizaDPOS");
  return true;
}

// Both records come from the same entry point: the first call passes a zeroed buffer, the second
// one that starts with "LOGESTENDIDO", and each answer is cut by its own positions. The caller
// passes in its loaded library, so the log is read from the instance that made the payment.
void TDPOS::GetDadosTransacao(TBiblioteca& lib) {
  try {
    // 267 characters and the closing NUL, the size that Campo also gives the second buffer.
    std::vector<char> log(268, '\0');
    lib.Procedimento("ObtemLogUltimaTransacao", log.data());
    std::string padrao = Texto(log);
    // The library blanks a field it has nothing for: blank reads as empty, so the defaults apply.
    sUltimosQuatroDigitos = Trim(Posicoes(padrao, 74, 77));
    sDataExpiracao = Trim(Posicoes(padrao, 99, 102));
    sNumeroAutorizacao = Trim(Posicoes(padrao, 167, 172));
    std::string rede = Trim(Posicoes(padrao, 252, 255));
    // A code "7" becomes "0007" and finds "Redecard". A blank field becomes "0000", which has no
    // row, so the name stays empty.
    if (rede.size() < 4) rede.insert(0, 4 - rede.size(), '0');
    sInstituicaoFinanceira.clear();
    for (const std::string& linha : TabelaRedesAut)
      if (linha.starts_with(rede + "=")) {
        sInstituicaoFinanceira = linha.substr(rede.size() + 1);
        break;
      }

    log = Campo("LOGESTENDIDO", 267);
    lib.Procedimento("ObtemLogUltimaTransacao", log.data());
    std::string estendido = Texto(log);
    std::string desconto = Trim(Posicoes(estendido, 51, 62));
    // The digits times 100 are the raw amount: "000000001250" gives raw 125000. A blank field or
    // one with other characters gives zero.
    vDesconto = SoDigitos(desconto) && desconto.size() <= 14 ? Currency::FromRaw(std::stoll(desconto) * 100) : Currency();
    std::string bandeira = Trim(Posicoes(estendido, 75, 78));
    // At most four digits reach stoi, so it cannot overflow. A blank field gives 0, which
    // BandeiraNFCe turns into 99.
    nBandeira = SoDigitos(bandeira) ? std::stoi(bandeira) : 0;
    sCnpj = Trim(Posicoes(estendido, 120, 133));
    sDonoCartao = Trim(Posicoes(estendido, 170, 201));
    // No position of either record is read into this member, so GetDadosNFCe answers "000000" for
    // it.
    sBinCartao.clear();
  } catch (...) {
    ReraiseWithPrefix("TDPOS.GetDadosTransacao\r");
  }
}

bool TDPOS::EfetuaTransacao(const TTransacao& Transacao) {
  try {
    TBiblioteca lib(biblioteca_);
    if (!lib.Carregada()) return false;
    // Emptied first so that a refused payment does not leave the number of the previous one in
    // place.
    SetNumControle("");
    auto valor = Campo(CampoValor(Transacao.Valor, 12, 2), 12);
    auto cupom = Campo(CampoNumerico(Transacao.COO, 6), 6);
    // Starts empty for the library to fill; the 100 bytes leave room for an answer longer than six
    // characters.
    auto controle = Campo("", 6, 100);
    // Must be taken before the library call, because only the difference from a second listing
    // shows which receipt this payment wrote.
    const auto comprovantesAntes = Comprovantes();
    // Stays 11 when the debit loop makes no call, as with zero instalments, and then ends as a
    // refusal.
    int codigo = 11;
    switch (Transacao.Tipo) {
      case ttCredito: {
        auto plano = Campo(CodigoTipoOperacao(Transacao.TipoOperacao), 2);
        auto parcelas = Campo(DoisDigitos(Transacao.NumeroParcelas), 2);
        auto valorParcela = Campo("000000000000", 12);
        auto taxa = Campo(CampoValor(Transacao.ValorTaxaServicos, 12, 2), 12);
        auto troco = Campo("N", 1);
        auto reservado = Campo("", 158);
        codigo = Chamada(lib, lib.Codigo("TransacaoCartaoCreditoCompleta", valor.data(), cupom.data(), controle.data(),
                                         plano.data(), parcelas.data(), valorParcela.data(), taxa.data(),
                                         troco.data(), reservado.data()));
        break;
      }
      case ttDebito: {
        auto plano = Campo(CodigoTipoOperacao(Transacao.TipoOperacao), 2);
        auto parcelas = Campo(DoisDigitos(Transacao.NumeroParcelas), 2);
        auto valorParcela = Campo("000000000000", 12);
        auto taxa = Campo(CampoValor(Transacao.ValorTaxaServicos, 12, 2), 12);
        auto troco = Campo("N", 1);
        auto reservado = Campo("", 148);
        const TDateParts hoje = DecodeDate(Date());
        for (int i = 1; i <= Transacao.NumeroParcelas; ++i) {
          std::string data;
          if (Transacao.TipoOperacao == toAV) {
            data = "00000000";
          } else if (Transacao.TipoOperacao == toPA) {
            // Due on the first day of the i-th month after this one. Counting months from zero
            // keeps December in its own year: in November 2024, i = 3 gives month 14, so the year
            // is 2024 + 13 / 12 = 2025, the month 13 % 12 + 1 = 2 and the text "01022025".
            int mes = hoje.month + i, ano = hoje.year + (mes - 1) / 12;
            mes = (mes - 1) % 12 + 1;
            data = "01" + DoisDigitos(mes) + std::to_string(ano);
          } else if (Transacao.TipoOperacao == toPD) {
            const TDateParts d = DecodeDate(Transacao.Data);
            // Day, month, year without separators: 5 March 2025 is "05032025".
            data = DoisDigitos(d.day) + DoisDigitos(d.month) + std::to_string(d.year);
          }
          auto sequencia = Campo(DoisDigitos(i), 2);
          auto campoData = Campo(data, 8);
          codigo = lib.Codigo("TransacaoCartaoDebitoCompleta", valor.data(), cupom.data(), controle.data(),
                              plano.data(), parcelas.data(), sequencia.data(), campoData.data(), valorParcela.data(),
                              taxa.data(), troco.data(), reservado.data());
          // Stored here because this branch does not go through Chamada; an 11 therefore ends in a
          // false result and not in an exception.
          nRetorno = codigo;
        }
        break;
      }
      case ttVoucher: {
        auto reservado = Campo("", 158);
        codigo = Chamada(lib, lib.Codigo("TransacaoCartaoVoucherCompleta", valor.data(), cupom.data(),
                                         controle.data(), reservado.data()));
        break;
      }
      case ttPrivateLabel:
        return false;
    }
    SetNumControle(Texto(controle));
    // Only 0 is an approval: a refusal must never be recorded, printed or confirmed.
    if (codigo != 0) return false;
    // The receipt the manager wrote names the transaction it holds; a control number answered otherwise (cut,
    // empty, unreadable, another transaction's) would be confirmed in vain and this one undone.
    std::vector<std::string> escritos;
    // A receipt counts as written by this payment when its name is new or its time has changed;
    // the time catches a control number that is used again.
    for (const auto& [nome, quando] : Comprovantes()) {
      const auto antes = comprovantesAntes.find(nome);
      if (antes == comprovantesAntes.end() || antes->second != quando) escritos.push_back(nome);
    }
    // Only a single such file identifies the payment. If the library answers "00012" and
    // "000123.007" was written, 000123 is taken. With two or more files the choice would be a
    // guess, so the answered number stays.
    if (escritos.size() == 1 && escritos[0] != NumControle()) SetNumControle(escritos[0]);
    const std::string& lido = NumControle();
    if (lido.empty() || !std::all_of(lido.begin(), lido.end(), [](unsigned char c) { return std::isprint(c); }))
      throw Exception("O gerenciador TEF aprovou o pagamento, mas o número de controle devolvido não pôde ser lido; "
                      "o pagamento não foi registrado e será desfeito pelo gerenciador.");
    // Comes before the registration, so that the discount and card data already belong to this
    // payment when it is recorded.
    GetDadosTransacao(lib);
    // LerComprovante finds the file through NumControle(), so the number must be final by now. The
    // whole receipt is handed over as the first copy and the second stays empty.
    RegistrarTransacao(Transacao, Linhas(LerComprovante()), {});
    return true;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.EfetuaTransacao\r");
  }
}

bool TDPOS::Confirmacao(TTipoTransacao Tipo, const std::string& NumeroControle) {
  try {
    TBiblioteca lib(biblioteca_);
    // Kinds other than debit and voucher are confirmed as credit.
    const char* nome = Tipo == ttDebito ? "ConfirmaCartaoDebito"
                       : Tipo == ttVoucher ? "ConfirmaCartaoVoucher"
                                           : "ConfirmaCartaoCredito";
    auto controle = Campo(CampoAlfanumerico(NumeroControle, 6), 6);
    return Chamada(lib, lib.Codigo(nome, controle.data())) == 0;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.Confirmacao\r");
  }
}

bool TDPOS::FinalizaTransacao() {
  try {
    TBiblioteca lib(biblioteca_);
    return Chamada(lib, lib.Codigo("FinalizaTransacao")) == 0;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.FinalizaTransacao\r");
  }
}

bool TDPOS::CancelamentoPagamento(const std::string& NumeroControle) {
  try {
    TBiblioteca lib(biblioteca_);
    auto controle = Campo(CampoAlfanumerico(NumeroControle, 6), 6, 100);
    int codigo = Chamada(lib, lib.Codigo("TransacaoCancelamentoPagamento", controle.data()));
    if (codigo == 0) {
      // A cancellation counts only when it is confirmed too. Both calls share one buffer, so a
      // number that the library writes during the first is the one confirmed, and then kept for
      // GetImpressao to find the receipt.
      codigo = Chamada(lib, lib.Codigo("ConfirmaCartao", controle.data()));
      SetNumControle(Texto(controle));
    }
    if (codigo != 0) return false;
    SetTipoImpressao(tiCancelamento);
    return true;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.CancelamentoPagamento\r");
  }
}

bool TDPOS::TransacaoResumoVendas(const std::string& NumeroControle) {
  try {
    TBiblioteca lib(biblioteca_);
    auto controle = Campo(CampoAlfanumerico(NumeroControle, 6), 6);
    Chamada(lib, lib.Codigo("TransacaoResumoVendas", controle.data()));
    return true;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.TransacaoResumoVendas\r");
  }
}

bool TDPOS::ConsultaParcelas(const std::string& NumeroControle) {
  try {
    TBiblioteca lib(biblioteca_);
    auto controle = Campo(CampoAlfanumerico(NumeroControle, 6), 6);
    Chamada(lib, lib.Codigo("TransacaoConsultaParcelas", controle.data()));
    return true;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.ConsultaParcelas\r");
  }
}

bool TDPOS::ReimpressaoCupom() {
  try {
    TBiblioteca lib(biblioteca_);
    std::error_code ec;
    // Removed before the call so that GetImpressao cannot show the text of an earlier reprint if
    // no new file is written. The error code lets a file that is already absent pass.
    std::filesystem::remove(PastaCupom() + "/ULTIMO.PRN", ec);
    Chamada(lib, lib.Codigo("TransacaoReimpressaoCupom"));
    SetTipoImpressao(tiReimpressao);
    return true;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.ReimpressaoCupom\r");
  }
}

bool TDPOS::IdentificacaoAutomacaoComercial(const std::string& NomeAutomacao, const std::string& VersaoAutomacao) {
  try {
    TBiblioteca lib(biblioteca_);
    auto nome = Campo(CampoAlfanumerico(NomeAutomacao, 20), 20);
    auto versao = Campo(CampoAlfanumerico(VersaoAutomacao, 20), 20);
    auto um = Campo("1", 1);
    return Chamada(lib, lib.Codigo("IdentificacaoAutomacaoComercial", nome.data(), versao.data(), um.data())) == 0;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.IdentificacaoAutomacaoComercial\r");
  }
}

bool TDPOS::TransacaoResgatePremio(int COO, const std::string& NumeroControle) {
  try {
    TBiblioteca lib(biblioteca_);
    auto cupom = Campo(CampoNumerico(COO, 6), 6);
    auto controle = Campo(CampoAlfanumerico(NumeroControle, 6), 6);
    return Chamada(lib, lib.Codigo("TransacaoResgatePremio", cupom.data(), controle.data())) == 0;
  } catch (...) {
    ReraiseWithPrefix("TDPOS.TransacaoResgatePremio\r");
  }
}

std::vector<std::string> TDPOS::GetImpressao(const std::string& NumeroControle) {
  std::string arquivo;
  switch (TipoImpressao()) {
    case tiVenda: {
      std::string n = NumeroControle;
      // The file name carries leading zeros, so "123" is looked for as "000123".
      if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
      arquivo = ArquivoComprovante(n);
      break;
    }
    case tiReimpressao: arquivo = PastaCupom() + "/ULTIMO.PRN"; break;
    case tiCancelamento: arquivo = ArquivoComprovante(NumControle()); break;
  }
  // A receipt that cannot be read gives no lines and raises nothing.
  return Linhas(LerTexto(arquivo));
}

// The two code lists agree only for 1 to 3. Any code without a case, including the 0 of a brand
// that was not read, becomes 99.
int TDPOS::BandeiraNFCe(int b) {
  switch (b) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 5: return 7;
    case 6: return 5;
    case 9: return 8;
    case 12: return 4;
    case 15: return 9;
    case 23: return 6;
    default: return 99;
  }
}

TDadosNFCe TDPOS::GetDadosNFCe() {
  TDadosNFCe d;
  d.CNPJ = sCnpj;
  d.NumeroAutorizacao = sNumeroAutorizacao;
  // Blank members from here on get fixed fillers, while the CNPJ and the authorisation number
  // above go out as they are, even empty.
  d.BinCartao = sBinCartao.empty() ? "000000" : sBinCartao;
  d.InstituicaoFinanceira = sInstituicaoFinanceira.empty() ? "Indefinida" : sInstituicaoFinanceira;
  d.DonoCartao = sDonoCartao.empty() ? "Indefinida" : sDonoCartao;
  std::string validade = sDataExpiracao;
  if (validade.size() == 4) {
    auto numero = [](const std::string& t) { return SoDigitos(t) ? std::stoi(t) : 0; };
    // A second half smaller than the first is taken as year-month and swapped: "2512" becomes
    // "1225" and then "12/25", while "1225" is left in order. A value that is not four characters
    // long skips this and keeps its form.
    if (numero(validade.substr(2)) < numero(validade.substr(0, 2))) validade = validade.substr(2) + validade.substr(0, 2);
    validade.insert(2, 1, '/');
  }
  d.DataExpiracao = validade.empty() ? "00/00" : validade;
  d.UltimosQuatroDigitos = sUltimosQuatroDigitos.empty() ? "0000" : sUltimosQuatroDigitos;
  d.Bandeira = BandeiraNFCe(nBandeira);
  return d;
}
