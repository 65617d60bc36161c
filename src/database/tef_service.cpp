/*
 * Holds approved card payments in a list mirrored to an INI file, so they survive a crash until
 * the payment manager has settled them. RegistrarTransacao adds a payment and rewrites the file,
 * ConfirmarPagamentosGravados confirms those of recorded sales, and LiberarParaNovaVenda ends the
 * cycle and empties list and file. The file is written from the list in memory, so after a restart
 * LerArquivo has to run before the first write, or the entries still in the file are overwritten.
 */
#include "database/tef_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/ini_file.h"
#include "base/value_helpers.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"

namespace fs = std::filesystem;

namespace {

const char* const kArquivoPadrao = "ListaTransacoesEfetuadas.ini";

// One replacement is shared by all lists; being local to the function, it is constructed at first
// use, whatever the order of static initialisation.
TListaTransacoesEfetuadas::TRenomear& Renomear() {
  static TListaTransacoesEfetuadas::TRenomear renomear;
  return renomear;
}

int RenomearArquivo(const std::string& de, const std::string& para) {
  if (Renomear()) return Renomear()(de, para);
  return std::rename(de.c_str(), para.c_str()) == 0 ? 0 : errno;
}

// A receipt copy in one INI value: lines joined by "\n", a backslash as "\\", CR as "\r", and a blank at either
// end as "\s", since the INI layer trims values.
std::string CodificarLinhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) r += "\\n";
    for (char c : linhas[i]) {
      if (c == '\\') r += "\\\\";
      else if (c == '\r') r += "\\r";
      else if (c == '\n') r += "\\n";
      else r += c;
    }
  }
  if (!r.empty() && r.front() == ' ') r.replace(0, 1, "\\s");
  if (r.size() > 1 && r.back() == ' ') r.replace(r.size() - 1, 1, "\\s");
  return r;
}

std::vector<std::string> DecodificarLinhas(const std::string& valor) {
  std::vector<std::string> linhas;
  // A list with one empty line is also stored as an empty value, so it reads back as no lines.
  if (valor.empty()) return linhas;
  std::string atual;
  for (size_t i = 0; i < valor.size(); ++i) {
    char c = valor[i];
    if (c != '\\' || i + 1 >= valor.size()) {
      atual += c;
      continue;
    }
    // Taking the escaped character here keeps "\\n" a backslash followed by n instead of a line
    // break.
    char e = valor[++i];
    if (e == 'n') {
      linhas.push_back(std::move(atual));
      atual.clear();
    } else if (e == 's') {
      atual += ' ';
    } else if (e == 'r') {
      atual += '\r';
    } else {
      atual += e;
    }
  }
  linhas.push_back(std::move(atual));
  return linhas;
}

void Sincronizar(const std::string& caminho, int flags) {
  int fd = ::open(caminho.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw EFileError(caminho, errno);
  int erro = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // fsync reports EINVAL for a descriptor that does not support syncing, which is not taken as a
  // failed write.
  if (erro != 0 && erro != EINVAL) throw EFileError(caminho, erro);
}

int LerInteiro(const TIniFile& ini, const std::string& secao, const std::string& chave) {
  return THelperString::ToIntegerDef(ini.ReadString(secao, chave, "0"));
}

}  // namespace

std::string CodigoTipoOperacao(TTipoOperacao tipo) {
  // Indexed by the ordinal, so the order must follow TTipoOperacao; toPA, ordinal 3, gives "PC".
  static const char* const kCodigos[] = {"AV", "FA", "FL", "PC", "PD"};
  return kCodigos[static_cast<int>(tipo)];
}

// The returned reference stays valid while the list grows, since the vector moves the pointers and
// not the records.
TTransacaoEfetuada& TListaTransacoesEfetuadas::Add(std::unique_ptr<TTransacaoEfetuada> item) {
  itens_.push_back(std::move(item));
  return *itens_.back();
}

bool TListaTransacoesEfetuadas::RemoverSemVendaGravada() {
  return std::erase_if(itens_, [](const std::unique_ptr<TTransacaoEfetuada>& t) { return !t->VendaGravada; }) > 0;
}

void TListaTransacoesEfetuadas::SetRenomear(TRenomear renomear) { Renomear() = std::move(renomear); }

const std::string& TListaTransacoesEfetuadas::Caminho() {
  if (arquivo_.empty()) arquivo_ = ApplicationFolder() + kArquivoPadrao;
  return arquivo_;
}

void TListaTransacoesEfetuadas::GravarArquivo() {
  const std::string caminho = Caminho();
  const std::string temporario = caminho + ".tmp";
  std::error_code ec;
  // A temporary file left by an interrupted write must not mix its keys into this one.
  fs::remove(temporario, ec);
  // Sections an earlier, longer list left behind stay; readers go by QTDE.
  if (fs::exists(caminho, ec)) {
    fs::copy_file(caminho, temporario, fs::copy_options::overwrite_existing, ec);
    if (ec) throw EFileError(temporario, ec.value());
  }
  try {
    TIniFile ini(temporario);
    ini.WriteString("GERAL", "QTDE", std::to_string(Count()));
    for (int i = 0; i < Count(); ++i) {
      const TTransacaoEfetuada& t = (*this)[i];
      const std::string s = std::to_string(i);
      ini.WriteString(s, "NumeroControle", t.NumeroControle);
      ini.WriteString(s, "COO", std::to_string(t.COO));
      ini.WriteString(s, "FormaPgto", t.FormaPgto);
      ini.WriteString(s, "Comprovante1Via", CodificarLinhas(t.Comprovante1Via));
      ini.WriteString(s, "Comprovante2Via", CodificarLinhas(t.Comprovante2Via));
      ini.WriteString(s, "QtdeParcelas", std::to_string(t.QtdeParcelas));
      ini.WriteString(s, "ValorOperacao", THelperCurrency::ToString(t.ValorOperacao));
      ini.WriteString(s, "ImpressoCCD", t.ImpressoCCD ? "1" : "0");
      ini.WriteString(s, "Tipo", std::to_string(static_cast<int>(t.Tipo)));
      ini.WriteString(s, "VendaGravada", t.VendaGravada ? "1" : "0");
    }
    // The contents must reach the disk before the rename does; otherwise a power failure could
    // leave the final name pointing at an incomplete file.
    Sincronizar(temporario, O_RDONLY);
    if (int erro = RenomearArquivo(temporario, caminho); erro != 0) throw EFileError(caminho, erro);
  } catch (...) {
    fs::remove(temporario, ec);
    throw;
  }
  // The rename is a change to the folder, which needs its own sync. An error raised here comes
  // after the new file has replaced the old one.
  std::string pasta = fs::path(caminho).parent_path().string();
  Sincronizar(pasta.empty() ? "." : pasta, O_RDONLY | O_DIRECTORY);
}

// Entries are added to whatever the list holds, so a second call without Clear would duplicate
// them.
void TListaTransacoesEfetuadas::LerArquivo() {
  TIniFile ini(Caminho());
  const int qtde = LerInteiro(ini, "GERAL", "QTDE");
  for (int i = 0; i < qtde; ++i) {
    const std::string s = std::to_string(i);
    auto t = std::make_unique<TTransacaoEfetuada>();
    t->NumeroControle = ini.ReadString(s, "NumeroControle", "");
    t->COO = LerInteiro(ini, s, "COO");
    t->FormaPgto = ini.ReadString(s, "FormaPgto", "");
    t->Comprovante1Via = DecodificarLinhas(ini.ReadString(s, "Comprovante1Via", ""));
    t->Comprovante2Via = DecodificarLinhas(ini.ReadString(s, "Comprovante2Via", ""));
    t->QtdeParcelas = LerInteiro(ini, s, "QtdeParcelas");
    t->ValorOperacao = THelperString::ToCurrency(ini.ReadString(s, "ValorOperacao", "0"));
    t->ImpressoCCD = LerInteiro(ini, s, "ImpressoCCD") != 0;
    t->VendaGravada = LerInteiro(ini, s, "VendaGravada") != 0;
    int tipo = LerInteiro(ini, s, "Tipo");
    // The number is checked before the cast, as the file may hold anything: Tipo=7 is read as
    // ttCredito.
    t->Tipo = tipo >= ttCredito && tipo <= ttPrivateLabel ? static_cast<TTipoTransacao>(tipo) : ttCredito;
    Add(std::move(t));
  }
}

void TListaTransacoesEfetuadas::ApagaArquivo() {
  if (arquivo_.empty()) return;
  std::error_code ec;
  fs::remove(arquivo_, ec);
}

// NumControle and GetDesconto must already describe this transaction: 100.00 with a discount of
// 5.00 is stored as 95.00. VendaGravada keeps its default false, so the payment may be undone
// until its sale is recorded.
void ATEF::RegistrarTransacao(const TTransacao& Transacao, std::vector<std::string> Via1,
                              std::vector<std::string> Via2) {
  auto t = std::make_unique<TTransacaoEfetuada>();
  t->NumeroControle = NumControle();
  t->COO = Transacao.COO;
  t->FormaPgto = Transacao.NomeFormaPG;
  t->Comprovante1Via = std::move(Via1);
  t->Comprovante2Via = std::move(Via2);
  t->QtdeParcelas = Transacao.NumeroParcelas;
  t->ValorOperacao = Transacao.Valor - GetDesconto();
  t->ImpressoCCD = false;
  t->Tipo = Transacao.Tipo;
  fTransacoesEfetuadas.Add(std::move(t));
  try {
    fTransacoesEfetuadas.GravarArquivo();
  } catch (...) {
    fTransacoesEfetuadas.RemoverUltima();
    throw;
  }
  SetTipoImpressao(tiVenda);
}

std::string ATEF::DescreverPagamento(const TTransacaoEfetuada& t, const std::string& erro) {
  return "\rControle " + t.NumeroControle + ", R$ " + THelperFloat::ToStringF(t.ValorOperacao, TFloatFormat::ffFixed, 2) +
         (erro.empty() ? "" : " (" + erro + ")");
}

// ImpressoCCD serves here as the mark of a confirmed payment. A false result and a standard
// exception from Confirmacao are handled alike: the payment is reported and the loop moves on to
// the next.
std::string ATEF::ConfirmarPagamentosGravados() {
  TListaTransacoesEfetuadas& lista = GetTransacoesEfetuadas();
  std::string naoConfirmados;
  for (int i = 0; i < lista.Count(); ++i) {
    TTransacaoEfetuada& t = lista[i];
    if (!t.VendaGravada || t.ImpressoCCD) continue;
    std::string erro;
    bool confirmado = false;
    try {
      confirmado = Confirmacao(t.Tipo, t.NumeroControle);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    if (!confirmado) {
      naoConfirmados += DescreverPagamento(t, erro);
      continue;
    }
    t.ImpressoCCD = true;
    // Saved after each confirmation, so a crash midway does not lose the marks already set and
    // confirm those payments again.
    lista.GravarArquivo();
  }
  return naoConfirmados;
}

// With A recorded but unconfirmed and B of no recorded sale, B is undone and dropped from list and
// file before A is confirmed. If A fails, its line is returned and the list still holds A.
std::string ATEF::LiberarParaNovaVenda(bool finalizar) {
  TListaTransacoesEfetuadas& lista = GetTransacoesEfetuadas();
  bool gravadoPendente = false;
  for (int i = 0; i < lista.Count(); ++i) gravadoPendente |= lista[i].VendaGravada && !lista[i].ImpressoCCD;
  if (gravadoPendente) {
    // The cycle may stay open over the recorded sale's payment: the payments of no sale are undone where the
    // manager can, and leave the list, as kept they would be confirmed with the next sale's.
    for (int i = 0; i < lista.Count(); ++i)
      if (!lista[i].VendaGravada) DesfazerPagamento(lista[i].NumeroControle);
    if (lista.RemoverSemVendaGravada()) lista.GravarArquivo();
  }
  // A recorded sale's payment left unconfirmed would be undone by the end of the cycle, and lost with the file.
  const std::string naoConfirmados = ConfirmarPagamentosGravados();
  if (!naoConfirmados.empty()) return naoConfirmados;
  // Comes before the clearing, so an exception from the manager leaves the file and the list as
  // they are.
  if (finalizar && lista.Count() > 0) FinalizaTransacao();
  lista.ApagaArquivo();
  lista.Clear();
  return {};
}

std::string ATEF::AvisoPagamentosNaoConfirmados(const std::string& naoConfirmados) {
  return "O gerenciador TEF ainda não confirmou o pagamento com cartão de uma venda gravada:" + naoConfirmados +
         "\rA transação continua pendente no arquivo de transações do TEF; a confirmação será repetida na próxima "
         "venda ou ao reiniciar o programa. Confira o pagamento no gerenciador TEF.";
}

// Widths count bytes, so a character encoded in several bytes takes several positions and the cut
// can split it.
std::string ATEF::CampoAlfanumerico(const std::string& Texto, int Largura) {
  if (Largura <= 0) return {};
  std::string r = Texto.substr(0, static_cast<size_t>(Largura));
  r.append(static_cast<size_t>(Largura) - r.size(), ' ');
  return r;
}

namespace {

// Excess digits are lost on the right: "12345" in width 3 gives "123", while "7" gives "007".
std::string CortarCompletar(std::string digitos, int Largura) {
  if (Largura <= 0) return {};
  digitos = digitos.substr(0, static_cast<size_t>(Largura));
  return std::string(static_cast<size_t>(Largura) - digitos.size(), '0') + digitos;
}

}  // namespace

std::string ATEF::CampoNumerico(int64_t Numero, int Largura) {
  return CortarCompletar(std::to_string(Numero), Largura);
}

std::string ATEF::CampoValor(Currency Valor, int Largura, int Decimais) {
  // 12.5 with two decimals is "12.50", stripped to "1250" and, in width 6, written as "001250".
  std::string texto = Valor.ToFixed(Decimais), digitos;
  for (char c : texto)
    if (c >= '0' && c <= '9') digitos += c;
  return CortarCompletar(digitos, Largura);
}
