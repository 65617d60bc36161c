#include "sped/sintegra.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <tuple>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "dfe/date_encoding.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sped/aliquota_ecf.h"
#include "sped/consultas_efd.h"
#include "sped/gravar_arquivo.h"

namespace sintegra {

namespace {

using efd::Texto;
using efd::Valor;

AnsiString Bytes(std::string_view texto) {
  AnsiString s = Utf8ToWin1252(texto, TUnmappable::Replace);
  // A break inside a value would split the record.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// Printable ASCII, which the code page and Bytes keep as it is.
bool Imprimivel(std::string_view texto) {
  for (char c : texto)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A field's bytes: most values are printable ASCII and are taken as they are, the rest converted into `convertido`.
std::string_view BytesDoCampo(std::string_view texto, AnsiString& convertido) {
  if (Imprimivel(texto)) return texto;
  convertido = Bytes(texto);
  return convertido;
}

std::string Doc(std::string_view texto) {
  // Letters and digits alone have nothing to take out: the month's CFOPs and most documents.
  const auto simples = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  if (std::all_of(texto.begin(), texto.end(), simples)) return std::string(texto);
  return RemoverCaracteresEspeciais(texto);
}

// Runs one record writer, its name chained before any failure.
template <class F>
void Passo(const char* nome, F&& passo) {
  try {
    passo();
  } catch (const std::exception& e) {
    throw Exception(std::string("TSINTEGRA.") + nome + "\r" + e.what());
  }
}

// The NF-e of records 50 and 54, and their period condition.
const char* const kNotasDoArquivo = "m.tpNota = 'NFe' AND m.modoMov IN ('S', 'E') AND m.stMov IN ('E', 'C', 'R')";
const std::string kNotasDoPeriodo =
    std::string("WHERE ") + kNotasDoArquivo + "\n  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n";

// The item's columns record 75 takes the largest of, beside its pICMS. Rounding keeps the order, so the largest
// rounded unit ST base is the largest one rounded. TTaxasProduto::Somar reads them in this order.
const char* const kTaxasDoItem = "i.pRedICMS, i.pIPI, ROUND(i.bcICMSST / NULLIF(i.qtde, 0), 2) AS bcICMSSTUnitario";

// The notes record 50's statement reads at a time.
constexpr size_t kNotasPorBloco = 512;

// The block's keys as the parameters ":k0, :k1, …".
std::string MarcadoresDoBloco() {
  std::string r;
  for (size_t k = 0; k < kNotasPorBloco; ++k) r.append(k ? ", :k" : ":k").append(std::to_string(k));
  return r;
}

std::string NomeNota(const std::string& numero, const std::string& serie, const std::string& id) {
  return "NF-e " + numero + " série " + serie + " (movimentação " + id + ")";
}

// The last 6 characters of the note's number.
std::string Numero6(const std::string& numero) { return numero.size() > 6 ? numero.substr(numero.size() - 6) : numero; }

}  // namespace

// The fields records 50 and 53 open with: the other party, the date, state, model, series, number, CFOP and
// who issued the note.
TRegistro TSINTEGRA::Identificacao(const TNotaCfop& n, const std::string& cfop, const char* tipo) {
  TRegistro r(n.nome);
  r.N(tipo, 2)
      .N(n.cpfCnpj, 14)
      .X(n.ie, 14)
      .Data(n.data)
      .X(n.uf, 2)
      .N("55", 2)
      .X(n.serie, 3)
      .N(n.numero, 6)
      .N(Doc(cfop), 4)
      .X(n.docProprio == "S" ? "P" : "T", 1);
  return r;
}

namespace {

// A number of the company's address that reads as a whole number above 0.
bool NumeroValido(const std::string& numero) {
  const std::string n = Trim(numero);
  if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoll(n) > 0;
}

}  // namespace

TRegistro& TRegistro::X(std::string_view texto, size_t largura) {
  AnsiString convertido;
  const std::string_view s = BytesDoCampo(texto, convertido).substr(0, largura);
  fLinha.append(s).append(largura - s.size(), ' ');
  return *this;
}

TRegistro& TRegistro::XDireita(std::string_view texto, size_t largura) {
  AnsiString convertido;
  const std::string_view s = BytesDoCampo(texto, convertido).substr(0, largura);
  fLinha.append(largura - s.size(), ' ').append(s);
  return *this;
}

TRegistro& TRegistro::N(std::string_view numero, size_t largura) {
  AnsiString convertido;
  std::string_view s = BytesDoCampo(numero, convertido);
  if (s.size() > largura) s.remove_prefix(s.size() - largura);
  fLinha.append(largura - s.size(), '0').append(s);
  return *this;
}

TRegistro& TRegistro::N(int64_t numero, size_t largura) {
  char digitos[24];
  const auto fim = std::to_chars(std::begin(digitos), std::end(digitos), numero).ptr;
  return N(std::string_view(digitos, static_cast<size_t>(fim - digitos)), largura);
}

TRegistro& TRegistro::Data(TDateTime data) {
  const TDateParts d = DecodeDate(data);
  return N(static_cast<int64_t>(d.year) * 10000 + d.month * 100 + d.day, 8);
}

TRegistro& TRegistro::Valor(Currency valor, int decimais, size_t largura, std::string_view campo) {
  if (valor < Currency())
    throw Exception(fDocumento + ": o valor de " + std::string(campo) + " é negativo (" + valor.ToString() +
                    "); o arquivo não aceita valores negativos.");
  return N(ValorSemPontuacao(valor, decimais), largura);
}

TSINTEGRA::TSINTEGRA(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw Exception("Informe um conector.");
}

TSINTEGRA::~TSINTEGRA() = default;

void TSINTEGRA::Add(const AnsiString& linha) {
  fArquivo->Escrever(linha);
  fArquivo->Escrever("\r\n");
  ++fLinhasGravadas;
  AddReg90(linha.substr(0, 2), 1);
}

void TSINTEGRA::Salvar(const std::string& arquivo, std::string& saida) {
  struct TStatusAberto {
    ~TStatusAberto() { FecharStatus(); }
  } status;
  MostrarStatus("SINTEGA", "Gerando arquivo SINTEGRA");
  fContadores.clear();
  fTaxas.clear();
  fLinhasGravadas = 0;
  try {
    // A record 54 for each item of the period's NF-e.
    efd::TArquivoEmCurso arquivoEmCurso(arquivo, efd::TamanhoMinimoDoPeriodo(*fConector, DataInicio, DataFim,
                                                                             kNotasDoArquivo, 0, kTamanhoRegistro + 2));
    fArquivo = &arquivoEmCurso;
    fFalha54 = nullptr;
    for (TEmEspera* e : {&fRegistros53, &fEntradas54, &fSaidas54})
      *e = TEmEspera{std::make_unique<efd::TArquivoEmCurso>(arquivo), 0};
    struct TFim {
      TSINTEGRA& s;
      ~TFim() {
        s.fArquivo = nullptr;
        for (TEmEspera* e : {&s.fRegistros53, &s.fEntradas54, &s.fSaidas54}) *e = TEmEspera{};
      }
    } fim{*this};
    Passo("Reg10", [this] { Reg10(); });
    Passo("Reg11", [this] { Reg11(); });
    Passo("Reg50", [this] { Reg50(); });
    Passo("Reg53", [this] { Reg53(); });
    Passo("Reg54", [this] { Reg54(); });
    if (GravarDadosECF) Passo("Reg60M", [this] { Reg60M(); });
    Passo("Reg75", [this] { Reg75(); });
    Passo("CalQuantidade", [this] { CalQuantidade(); });
    Passo("Reg90", [this] { Reg90(); });
    arquivoEmCurso.Concluir();
    saida = arquivo;
  } catch (const std::exception& e) {
    throw Exception("TSINTEGRA.Salvar\r" + std::string(e.what()));
  }
}

void TSINTEGRA::Reg10() {
  const TEmpresa& e = DadosEmpresa;
  const TDateParts inicio = DecodeDate(DataInicio), fim = DecodeDate(DataFim);
  TRegistro r("Empresa");
  r.N("10", 2)
      .N(Doc(e.CNPJ), 14)
      .X(Doc(e.IE), 14)
      .X(e.RazaoSocial, 35)
      .X(e.Cidade, 30)
      .X(e.UF, 2)
      .N("", 10)
      .Data(EncodeDate(inicio.year, inicio.month, 1))
      .Data(EncodeDate(fim.year, fim.month, DaysInMonth(fim.year, fim.month)))
      .X("3", 1)
      .X("3", 1)
      .X("1", 1);
  Add(r);
}

void TSINTEGRA::Reg11() {
  const TEmpresa& e = DadosEmpresa;
  const bool numero = NumeroValido(e.Numero);
  std::string complemento = e.Complemento;
  if (!numero && Trim(complemento).empty()) complemento = "Sem Número";
  TRegistro r("Empresa");
  r.N("11", 2)
      .X(e.Logradouro, 34)
      .N(numero ? Trim(e.Numero) : "00000", 5)
      .X(complemento, 22)
      .X(e.Bairro, 15)
      .N(Doc(e.CEP), 8)
      .X(e.RazaoSocial, 28)
      // A blank inside would not be a digit of the numeric field.
      .N(RemoverCaracteresEspeciais(e.Tel, true), 12);
  Add(r);
}

void TSINTEGRA::Reg50() {
  // The items one by one in the notes' order, each note's CFOPs and rates summed here. The CFOPs are grouped and
  // ordered by the weights of the column's collation, its blanks at the end left out as that collation compares
  // them: codes a GROUP BY takes as one are one here too. The same pass makes records 53 and 54, whose lines wait
  // in temporary files for the last record 50: record 54 holds the entries first, each direction in the notes'
  // order. The notes are read in blocks of kNotasPorBloco, each written while the server runs the next one's
  // statement and its rows come in, so that the server's work and the writing overlap; memory holds two blocks.
  // A block's notes come first, by their keys, and then their items by the index of the standing items: left to
  // choose, the server weighs every index against each of the block's keys and may read the items first and sort
  // the whole rows, which takes it about twice as long.
  std::vector<int64_t> chaves;
  {
    db::TQuery c(*fConector, "SELECT m.idMovimentacao FROM movimentacao m\n" + kNotasDoPeriodo +
                                 "ORDER BY m.dtMovimentacao, m.idMovimentacao");
    efd::Periodo(c, DataInicio, DataFim);
    for (c.OpenForward(); !c.Eof(); c.Next()) chaves.push_back(c.Field(0).AsInt64());
  }
  if (chaves.empty()) return;
  const std::string sql =
      std::string(
          "SELECT STRAIGHT_JOIN m.idMovimentacao, m.cpfCnpj, m.rgIe, m.docProprio, m.stMov, m.dtMovimentacao,"
          " m.uf, m.serie, m.numNF,\n"
          "  m.modoMov = 'S' AND m.docProprio = 'S' AND m.stMov = 'E' AS substituto,"
          " m.modoMov = 'E' AS entrada,\n"
          "  i.codCfop, WEIGHT_STRING(RTRIM(i.codCfop)) AS pesoCfop, i.pICMS, i.subTotal, i.valDesconto,"
          " i.valAcrecimo, i.valFrete, i.valSeguro, i.valOutrasDespesas, i.vIPI, i.vICMSST, i.vFCPST,"
          " i.bcICMS, i.vICMS, i.bcICMSST,\n"
          "  m.valFrete AS valFreteNota, m.valSeguro AS valSeguroNota,"
          " IFNULL(m.valPIS, 0) + IFNULL(m.valCOFINS, 0) AS PisCofins,"
          " m.valOutrasDespesas AS valOutrasDespesasNota,\n"
          "  i.cstIcms, i.idItem, i.idProduto, i.qtde, ") +
      kTaxasDoItem +
      "\nFROM movimentacao m USE INDEX (PRIMARY)\n"
      "JOIN itens i USE INDEX (IDX_Itens1) ON i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N'\n" +
      kNotasDoPeriodo + "  AND m.idMovimentacao IN (" + MarcadoresDoBloco() + ")\n" +
      "ORDER BY m.dtMovimentacao, m.idMovimentacao";
  db::TQuery blocos[2] = {db::TQuery(*fConector, sql), db::TQuery(*fConector, sql)};
  const size_t quantos = (chaves.size() + kNotasPorBloco - 1) / kNotasPorBloco;
  // Block `b`'s statement sent, the last block repeating its last key to fill the list.
  const auto enviar = [&](size_t b) {
    db::TQuery& q = blocos[b % 2];
    efd::Periodo(q, DataInicio, DataFim);
    const size_t inicio = b * kNotasPorBloco;
    for (size_t k = 0; k < kNotasPorBloco; ++k)
      q.ParamByName("k" + std::to_string(k)) = Variant(chaves[std::min(inicio + k, chaves.size() - 1)]);
    q.Start();
  };
  // The block being written.
  const db::TQuery* lido = nullptr;
  // The statement's columns by their places.
  enum : int { kId, kCpfCnpj, kRgIe, kDocProprio, kStMov, kData, kUf, kSerie, kNumero, kSubstituto, kEntrada };
  enum : int { kCfop = kEntrada + 1, kPeso, kAliquota, kSubTotal, kDesconto, kAcrescimo, kFrete, kSeguro, kOutras };
  enum : int { kIpi = kOutras + 1, kSt, kFcpSt, kBcIcms, kIcms, kBcSt, kFreteNota, kSeguroNota, kPisCofins };
  enum : int { kOutrasNota = kPisCofins + 1, kCst, kItem, kProduto, kQtde, kTaxas };
  TNotaCfop nota;
  // The substitute's own exits that retain ST give record 53.
  bool substituto = false, entrada = false;
  std::vector<TSomaCfop> somas, somasSt;
  TNota54 nota54;
  std::vector<TItem54> itens;
  // NULL rates first, as the server orders them.
  const auto emOrdem = [](std::vector<TSomaCfop>& v) {
    std::sort(v.begin(), v.end(), [](const TSomaCfop& a, const TSomaCfop& b) {
      return std::tie(a.peso, a.comAliquota, a.pICMS) < std::tie(b.peso, b.comAliquota, b.pICMS);
    });
  };
  const auto concluir = [&] {
    emOrdem(somas);
    // A cancelled or defaced note: its values zero and the cancelled situation.
    const bool cancelada = nota.stMov != "E";
    auto v = [&](Currency valor) { return cancelada ? Currency() : valor; };
    for (const TSomaCfop& s : somas) {
      // The value of each CFOP and rate is its share of the note's total: the goods less their discount, with the
      // surcharges, freight, insurance, other expenses, IPI, retained ST and its fund, so that a note's lines add
      // up to its total (vNF).
      TRegistro r = Identificacao(nota, s.cfop, "50");
      r.Valor(v(s.total), 2, 13, "valor total")
          .Valor(v(s.bcICMS), 2, 13, "bcICMS")
          .Valor(v(s.vICMS), 2, 13, "vICMS")
          .N("", 13)
          .Valor(v(s.outras), 2, 13, "outras")
          .Valor(v(s.pICMS), 2, 4, "pICMS")
          .X(cancelada ? "S" : "N", 1);
      Add(r);
    }
    emOrdem(somasSt);
    for (const TSomaCfop& s : somasSt) {
      // One line per note and CFOP with the ST base and the ST retained.
      TRegistro r = Identificacao(nota, s.cfop, "53");
      r.Valor(s.bcICMSST, 2, 13, "bcICMSST")
          .Valor(s.vICMSST, 2, 13, "vICMSST")
          .Valor(s.outras, 2, 13, "despesas acessórias")
          .X("N", 1)
          .X("", 1)
          .X("", 29);
      fRegistros53.Guardar(r.Linha());
    }
    // Record 54's first failure is raised in its own turn, after records 50 and 53.
    if (!fFalha54) {
      try {
        Itens54(nota54, itens, entrada ? fEntradas54 : fSaidas54);
      } catch (...) {
        fFalha54 = std::current_exception();
      }
    }
    somas.clear();
    somasSt.clear();
    itens.clear();
  };
  // The sums of one item into its CFOP (and rate, when `aliquota` is given) among `v`.
  std::string chave;
  const auto somar = [&](std::vector<TSomaCfop>& v, const Variant* aliquota) {
    const db::TQuery& q = *lido;
    const bool comAliquota = aliquota && !aliquota->IsNull();
    const Currency pICMS = comAliquota ? aliquota->AsCurrency() : Currency();
    const Variant& peso = q.Field(kPeso);
    // A NULL CFOP has no weight and sorts before every code.
    chave.clear();
    if (!peso.IsNull()) chave.append(1, '\1').append(peso.AsBytes());
    auto s = std::find_if(v.begin(), v.end(), [&](const TSomaCfop& e) {
      return e.peso == chave && e.comAliquota == comAliquota && e.pICMS == pICMS;
    });
    if (s == v.end()) {
      s = v.insert(v.end(), TSomaCfop{});
      s->peso = chave;
      s->cfop = q.Field(kCfop).AsString();
      s->comAliquota = comAliquota;
      s->pICMS = pICMS;
    }
    // A NULL column adds nothing, as the server's SUM leaves it out.
    auto c = [&](int k) { return q.Field(k).AsCurrency(); };
    s->total += c(kSubTotal) - c(kDesconto) + c(kAcrescimo) + c(kFrete) + c(kSeguro) + c(kOutras) + c(kIpi) + c(kSt) +
                c(kFcpSt);
    s->bcICMS += c(kBcIcms);
    s->vICMS += c(kIcms);
    s->outras += c(kFrete) + c(kSeguro) + c(kOutras);
    s->bcICMSST += c(kBcSt);
    s->vICMSST += c(kSt);
  };
  int64_t atual = -1;
  enviar(0);
  for (size_t b = 0; b < quantos; ++b) {
    db::TQuery& q = blocos[b % 2];
    q.OpenStarted();
    db::TQuery* seguinte = b + 1 < quantos ? &blocos[(b + 1) % 2] : nullptr;
    if (seguinte) enviar(b + 1);
    lido = &q;
    for (; !q.Eof(); q.Next()) {
      const int64_t id = q.Field(kId).AsInt64();
      if (id != atual) {
        if (atual >= 0) concluir();
        // Takes in what has come of the next block, without waiting.
        if (seguinte) seguinte->Ready();
        atual = id;
        const std::string numero = q.Field(kNumero).AsString();
        nota.serie = q.Field(kSerie).AsString();
        nota.nome = NomeNota(numero, nota.serie, q.Field(kId).AsString());
        nota.cpfCnpj = Doc(q.Field(kCpfCnpj).AsBytes());
        const std::string_view rgIe = TrimView(q.Field(kRgIe).AsBytes());
        nota.ie = ValidarCNPJ(nota.cpfCnpj) && !rgIe.empty() ? Doc(rgIe) : "ISENTO";
        nota.docProprio = q.Field(kDocProprio).AsString();
        nota.stMov = q.Field(kStMov).AsString();
        nota.data = q.Field(kData).AsDateTime();
        nota.uf = q.Field(kUf).AsString();
        nota.numero = Numero6(numero);
        substituto = q.Field(kSubstituto).AsInt64() != 0;
        entrada = q.Field(kEntrada).AsInt64() != 0;
        nota54 = TNota54{nota.nome,
                         nota.cpfCnpj,
                         nota.serie,
                         nota.numero,
                         "",
                         q.Field(kFreteNota).AsCurrency(),
                         q.Field(kSeguroNota).AsCurrency(),
                         q.Field(kPisCofins).AsCurrency(),
                         q.Field(kOutrasNota).AsCurrency()};
      }
      somar(somas, &q.Field(kAliquota));
      if (substituto && q.Field(kBcSt).AsCurrency() > Currency() && q.Field(kSt).AsCurrency() > Currency())
        somar(somasSt, nullptr);
      fTaxas[q.Field(kProduto).AsInt64()].Somar(q, kAliquota, kTaxas);
      itens.push_back({q.Field(kItem).AsInt64(), Doc(q.Field(kCfop).AsBytes()), Trim(q.Field(kCst).AsBytes()),
                       q.Field(kProduto).AsString(), q.Field(kQtde).AsCurrency(), q.Field(kSubTotal).AsCurrency(),
                       q.Field(kDesconto).AsCurrency(), q.Field(kBcIcms).AsCurrency(), q.Field(kBcSt).AsCurrency(),
                       q.Field(kIpi).AsCurrency(), q.Field(kAliquota).AsCurrency()});
    }
    q.Close();
  }
  if (atual >= 0) concluir();
}

void TSINTEGRA::Reg53() { Copiar(fRegistros53, "53"); }

void TSINTEGRA::Reg54() {
  if (fFalha54) std::rethrow_exception(fFalha54);
  Copiar(fEntradas54, "54");
  Copiar(fSaidas54, "54");
}

void TSINTEGRA::Copiar(TEmEspera& espera, const char* registro) {
  espera.arquivo->CopiarPara(*fArquivo);
  fLinhasGravadas += espera.linhas;
  if (espera.linhas > 0) AddReg90(registro, espera.linhas);
}

void TSINTEGRA::Itens54(TNota54& n, std::vector<TItem54>& itens, TEmEspera& espera) {
  auto inicio = [](const TNota54& n) {
    TRegistro r(n.nome);
    r.N("54", 2).N(n.cnpj, 14).N("55", 2).X(n.serie, 3).N(n.numero, 6).N(n.cfop, 4);
    return r;
  };
  // The note's items in their order, each a line, then its expenses under the last item's CFOP.
  std::stable_sort(itens.begin(), itens.end(), [](const TItem54& a, const TItem54& b) { return a.idItem < b.idItem; });
  for (const TItem54& t : itens) {
    n.cfop = t.cfop;
    TRegistro r = inicio(n);
    r.XDireita(t.cst, 3)
        .N(t.idItem, 3)
        .X(t.idProduto, 14)
        .Valor(t.qtde, 3, 11, "qtde")
        .Valor(t.subTotal, 2, 12, "subTotal")
        .Valor(t.valDesconto, 2, 12, "valDesconto")
        .Valor(t.bcICMS, 2, 12, "bcICMS")
        .Valor(t.bcICMSST, 2, 12, "bcICMSST")
        .Valor(t.vIPI, 2, 12, "vIPI")
        .Valor(t.pICMS, 2, 4, "pICMS");
    espera.Guardar(r.Linha());
  }
  const struct {
    const char* numero;
    Currency valor;
    const char* campo;
  } pseudoItens[] = {{"991", n.frete, "valFrete"},
                     {"992", n.seguro, "valSeguro"},
                     {"993", n.pisCofins, "valPIS + valCOFINS"},
                     {"999", n.outras, "valOutrasDespesas"}};
  for (const auto& p : pseudoItens) {
    // A negative amount is refused by the field, not skipped.
    if (p.valor == Currency()) continue;
    TRegistro r = inicio(n);
    r.X("", 3).N(p.numero, 3).X("", 14).N("", 11).Valor(p.valor, 2, 12, p.campo);
    for (int i = 0; i < 4; ++i) r.N("", 12);
    r.N("", 4);
    espera.Guardar(r.Linha());
  }
}

void TSINTEGRA::TEmEspera::Guardar(const AnsiString& linha) {
  arquivo->Escrever(linha);
  arquivo->Escrever("\r\n");
  ++linhas;
}

void TSINTEGRA::Reg60M() {
  // A day without coupons of the printer repeats the last COO of an earlier day.
  auto coo = [](const char* funcao) {
    return std::string("IFNULL((SELECT ") + funcao +
           "(m.numNF) FROM movimentacao m WHERE m.numFabricacao = r.numFabricacao"
           " AND m.dtMovimentacao = r.dtMovimento),\n"
           "    (SELECT MAX(m.numNF) FROM movimentacao m WHERE m.numFabricacao = r.numFabricacao"
           " AND m.dtMovimentacao < r.dtMovimento))";
  };
  db::TQuery q(*fConector, "SELECT r.idReducao, r.numFabricacao, r.dtMovimento, r.crz, r.cro, r.gt, e.numECF,\n"
                           "  r.gt - r.gtInicial AS vendaBruta,\n  " +
                               coo("MIN") + " AS COOInicial,\n  " + coo("MAX") +
                               " AS COOFinal\n"
                               "FROM reducoes r\n"
                               "JOIN ecf e ON e.numFabricacao = r.numFabricacao\n"
                               "WHERE r.dtMovimento BETWEEN :inicio AND :fim\n"
                               "ORDER BY r.numFabricacao, r.dtMovimento, r.idReducao");
  efd::Periodo(q, DataInicio, DataFim);
  struct TReducao {
    int64_t id;
    TDateTime dia;
    std::string serie;
    AnsiString linha;
  };
  std::vector<TReducao> reducoes;
  for (q.Open(); !q.Eof(); q.Next()) {
    const TDateTime dia = q.FieldByName("dtMovimento").AsDateTime();
    TRegistro r("Redução Z " + Texto(q, "crz") + " do ECF " + Texto(q, "numFabricacao"));
    r.N("60", 2)
        .X("M", 1)
        .Data(dia)
        .X(Texto(q, "numFabricacao"), 20)
        .N(Texto(q, "numECF"), 3)
        .X("2D", 2)
        .N(Texto(q, "COOInicial"), 6)
        .N(Texto(q, "COOFinal"), 6)
        .N(Texto(q, "crz"), 6)
        .N(Texto(q, "cro"), 3)
        .Valor(Valor(q, "vendaBruta"), 2, 16, "venda bruta")
        .Valor(Valor(q, "gt"), 2, 16, "gt")
        .X("", 37);
    reducoes.push_back({q.FieldByName("idReducao").AsInt64(), dia, Texto(q, "numFabricacao"), r.Linha()});
  }
  for (const TReducao& r : reducoes) {
    Add(r.linha);
    Passo("Reg60A", [&] { Reg60A(r.id, r.dia, r.serie); });
    Passo("Reg60D", [&] { Reg60D(r.dia, r.serie); });
  }
}

void TSINTEGRA::Reg60A(int64_t idReducao, TDateTime dia, const std::string& numFabricacao) {
  db::TQuery q(*fConector,
               "SELECT codTotalizador, valor FROM totalizadores WHERE idReducao = :reducao\n"
               "ORDER BY codTotalizador, idTotalizador");
  q.ParamByName("reducao") = Variant(idReducao);
  // A rate totaliser ("01T1700") stands alone under its rate; the others sum up under their first letter.
  std::vector<std::pair<std::string, Currency>> linhas;
  std::map<std::string, size_t> grupos;
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string codigo = Texto(q, "codTotalizador");
    const Currency valor = Valor(q, "valor");
    if (codigo.size() == 7) {
      linhas.emplace_back(codigo.substr(3, 4), valor);
      continue;
    }
    const std::string letra = codigo.substr(0, 1);
    if (auto it = grupos.find(letra); it != grupos.end()) {
      linhas[it->second].second += valor;
    } else {
      grupos.emplace(letra, linhas.size());
      linhas.emplace_back(letra, valor);
    }
  }
  for (const auto& [codigo, valor] : linhas) {
    const char inicial = codigo.empty() ? ' ' : codigo[0];
    if (inicial == 'A' || inicial == 'O') continue;
    TRegistro r("Redução Z do ECF " + numFabricacao + " de " + FormatarDataBR(dia));
    r.N("60", 2)
        .X("A", 1)
        .Data(dia)
        .X(numFabricacao, 20)
        .X(inicial == 'C' ? "CANC" : inicial == 'D' ? "DESC" : codigo, 4)
        .Valor(valor, 2, 12, "totalizador " + codigo)
        .X("", 79);
    Add(r);
  }
}

void TSINTEGRA::Reg60D(TDateTime dia, const std::string& numFabricacao) {
  // Only this printer's coupons: another printer's reduction of the same day has its own lines. A cancelled
  // coupon or item is a line of its own, so that it never takes the sold quantities with it. The rate code is
  // read in whatever form it was stored and written in this file's form.
  db::TQuery q(*fConector,
               "SELECT i.idProduto, i.codAliquota,\n"
               "  IF(m.stMov = 'C' OR IFNULL(i.cancelado, '') <> 'N', 1, 0) AS anulado,\n"
               "  IFNULL(SUM(i.qtde), 0) AS qtde, IFNULL(SUM(i.subTotal), 0) AS valor,\n"
               "  IFNULL(SUM(i.bcICMS), 0) AS bcICMS, IFNULL(SUM(i.vICMS), 0) AS vICMS\n"
               "FROM itens i\n"
               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "WHERE m.tpNota = 'CF' AND m.stMov IN ('E', 'C') AND m.dtMovimentacao = :dia\n"
               "  AND m.numFabricacao = :serie\n"
               "GROUP BY i.idProduto, i.codAliquota, anulado");
  q.ParamByName("dia") = Variant::Date(dia);
  q.ParamByName("serie") = Variant(numFabricacao);
  struct TSoma {
    Currency qtde, valor, bcICMS, vICMS;
  };
  std::map<std::pair<int64_t, std::string>, TSoma> produtos;
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string codigo = Texto(q, "codAliquota");
    std::string situacao = efd::SituacaoSintegra(codigo);
    if (situacao.empty()) situacao = codigo.substr(0, 1);
    if (q.FieldByName("anulado").AsInteger() != 0) situacao = "CANC";
    TSoma& s = produtos[{q.FieldByName("idProduto").AsInt64(), situacao}];
    s.qtde += Valor(q, "qtde");
    s.valor += Valor(q, "valor");
    s.bcICMS += Valor(q, "bcICMS");
    s.vICMS += Valor(q, "vICMS");
  }
  for (const auto& [chave, s] : produtos) {
    const std::string produto = std::to_string(chave.first);
    TRegistro r("Produto " + produto + " no ECF " + numFabricacao + " em " + FormatarDataBR(dia));
    r.N("60", 2)
        .X("D", 1)
        .Data(dia)
        .X(numFabricacao, 20)
        .X(produto, 14)
        .Valor(s.qtde, 3, 13, "qtde")
        .Valor(s.valor, 2, 16, "subTotal")
        .Valor(s.bcICMS, 2, 16, "bcICMS")
        .X(chave.second, 4)
        .Valor(s.vICMS, 2, 13, "vICMS")
        .X("", 19);
    Add(r);
  }
}

void TSINTEGRA::Reg75() {
  // A product's rates come from its items of the period, whatever the movement; the largest stands for them all.
  // Record 54 has already taken in the NF-e's standing items: the rest are read here without grouping, which would
  // sort the month's items on the server, and the registry is read in key order beside the products taken in.
  {
    db::TQuery q(*fConector, std::string("SELECT i.idProduto, i.pICMS, ") + kTaxasDoItem +
                                 "\nFROM movimentacao m\n"
                                 "JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                                 "WHERE m.modoMov IN ('S', 'E') AND m.stMov IN ('E', 'C', 'R')\n"
                                 "  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
                                 "  AND NOT (m.tpNota <=> 'NFe' AND i.cancelado <=> 'N')");
    efd::Periodo(q, DataInicio, DataFim);
    for (q.OpenForward(); !q.Eof(); q.Next())
      if (!q.Field(0).IsNull()) fTaxas[q.Field(0).AsInt64()].Somar(q, 1, 2);
  }
  if (fTaxas.empty()) return;
  db::TQuery q(*fConector,
               "SELECT idProduto, ncm, nome, un FROM produtos WHERE idProduto BETWEEN :primeiro AND :ultimo\n"
               "ORDER BY idProduto");
  q.ParamByName("primeiro") = Variant(fTaxas.begin()->first);
  q.ParamByName("ultimo") = Variant(fTaxas.rbegin()->first);
  auto taxas = fTaxas.begin();
  for (q.OpenForward(); !q.Eof() && taxas != fTaxas.end(); q.Next()) {
    const int64_t id = q.FieldByName("idProduto").AsInt64();
    while (taxas != fTaxas.end() && taxas->first < id) ++taxas;
    if (taxas == fTaxas.end() || taxas->first != id) continue;
    const TTaxasProduto& t = taxas->second;
    TRegistro r("Produto " + std::to_string(id));
    r.N("75", 2)
        .Data(DataInicio)
        .Data(DataFim)
        .X(std::to_string(id), 14)
        .X(Texto(q, "ncm"), 8)
        .X(TrimLeft(Texto(q, "nome")), 53)
        .X(Texto(q, "un"), 6)
        .Valor(t.pIPI.Valor(), 2, 5, "pIPI")
        .Valor(t.pICMS.Valor(), 2, 4, "pICMS")
        .Valor(t.pRedICMS.Valor(), 2, 5, "pRedICMS")
        .Valor(t.bcICMSST.Valor(), 2, 13, "bcICMSST");
    Add(r);
  }
}

void TSINTEGRA::TMaximo::Com(const Variant& v) {
  if (v.IsNull()) return;
  const Currency c = v.AsCurrency();
  if (!presente || c > valor) valor = c;
  presente = true;
}

void TSINTEGRA::TTaxasProduto::Somar(const db::TQuery& q, int colunaPICMS, int colunaTaxas) {
  pICMS.Com(q.Field(colunaPICMS));
  pRedICMS.Com(q.Field(colunaTaxas));
  pIPI.Com(q.Field(colunaTaxas + 1));
  bcICMSST.Com(q.Field(colunaTaxas + 2));
}

void TSINTEGRA::AddReg90(const std::string& registro, int64_t quantidade) {
  if (registro == "10" || registro == "11" || registro == "90") return;
  for (const auto& c : fContadores)
    if (c->Registro == registro) {
      c->Quantidade += quantidade;
      return;
    }
  fContadores.push_back(std::make_unique<TReg90>(registro, quantidade));
}

void TSINTEGRA::CalQuantidade() {
  const int64_t linhas90 = static_cast<int64_t>((fContadores.size() + 1 + 8) / 9);
  fContadores.push_back(std::make_unique<TReg90>("99", fLinhasGravadas + linhas90));
}

void TSINTEGRA::Reg90() {
  const std::string cnpj = Doc(DadosEmpresa.CNPJ), ie = Doc(DadosEmpresa.IE);
  const size_t linhas90 = (fContadores.size() + 8) / 9;
  AnsiString totais;
  for (size_t i = 0; i < fContadores.size(); ++i) {
    totais += fContadores[i]->Registro;
    totais += TRegistro("").N(fContadores[i]->Quantidade, 8).Linha();
    if ((i + 1) % 9 != 0 && i + 1 != fContadores.size()) continue;
    TRegistro r("Empresa");
    r.N("90", 2).N(cnpj, 14).X(ie, 14);
    AnsiString linha = r.Linha() + totais;
    linha.resize(kTamanhoRegistro - 1, ' ');
    Add(linha + TRegistro("").N(static_cast<int64_t>(linhas90), 1).Linha());
    totais.clear();
  }
}

}  // namespace sintegra
