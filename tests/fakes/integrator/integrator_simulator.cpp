/*
 * Plays the integrator end of a folder-based exchange of XML files: command files are read,
 * answered and written back as answer files. Each pass of Processar first completes overdue
 * answers, then lists the input folder and hands the due commands to Tomar, which parses,
 * journals, answers and saves. Responder chooses the answer from the mode and the component, and
 * passes "MF-e" commands to the simulated SAT device through ResponderMFe. Results remembered by
 * session number let a later command ask for an earlier one. Delays depend on the instant the
 * caller passes in, so nothing falls due unless Processar is called again.
 */
#include "fakes/integrator/integrator_simulator.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/sat/sat_device.h"
#include "platform/rtl/encoding.h"

namespace fs = std::filesystem;

namespace fakes {

namespace {

// A file that cannot be opened reads as an empty string, so the caller needs another way to notice
// that it is gone.
std::string LerTudo(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// libxml2 hands out an allocated UTF-8 copy that must be released with xmlFree, so the text is
// copied first. A null node yields an empty string, which LerComando relies on for absent
// elements.
std::string Conteudo(xmlNode* no) {
  xmlChar* texto = xmlNodeGetContent(no);
  std::string resultado = texto ? reinterpret_cast<const char*>(texto) : "";
  xmlFree(texto);
  return resultado;
}

std::string Atributo(xmlNode* no, const char* nome) {
  xmlChar* valor = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string resultado = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return resultado;
}

// Looks at direct children only and returns the first match. A null parent gives null, so look-ups
// can be nested without checking each level.
xmlNode* Filho(xmlNode* pai, const char* nome) {
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(nome)) == 0) return n;
  return nullptr;
}

// Keeps document order and repeated names. An element lacking Nome or Valor still gets an entry,
// with an empty string in that place.
std::vector<std::pair<std::string, std::string>> Parametros(xmlNode* grupo) {
  std::vector<std::pair<std::string, std::string>> lista;
  for (xmlNode* p = grupo ? grupo->children : nullptr; p; p = p->next) {
    if (p->type != XML_ELEMENT_NODE) continue;
    xmlNode* nome = Filho(p, "Nome");
    xmlNode* valor = Filho(p, "Valor");
    lista.emplace_back(nome ? Conteudo(nome) : "", valor ? Conteudo(valor) : "");
  }
  return lista;
}

// The command as the integrator reads it; false when it is no command document.
bool LerComando(const std::string& bytes, TComandoRecebido& c) {
  // The encoding argument overrides whatever the document declares, so the bytes are read as
  // Windows-1252 while the extracted strings are UTF-8. CDATA sections stay separate nodes because
  // XML_PARSE_NOCDATA is not set; the CDATA test below depends on that.
  xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "comando.xml", "WINDOWS-1252",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlNode* raiz = xmlDocGetRootElement(doc);
  xmlNode* componente = Filho(raiz, "Componente");
  xmlNode* metodo = Filho(componente, "Metodo");
  // A missing Componente also fails here, because the search for Metodo then starts from null.
  const bool ok = raiz && xmlStrcmp(raiz->name, reinterpret_cast<const xmlChar*>("Integrador")) == 0 && metodo;
  if (ok) {
    // An absent or non-numeric identifier becomes session 0.
    c.sessao = std::atoi(Conteudo(Filho(Filho(raiz, "Identificador"), "Valor")).c_str());
    c.componente = Atributo(componente, "Nome");
    c.metodo = Atributo(metodo, "Nome");
    c.construtor = Parametros(Filho(Filho(metodo, "Construtor"), "Parametros"));
    c.parametros = Parametros(Filho(metodo, "Parametros"));
    for (xmlNode* p = Filho(metodo, "Parametros") ? Filho(metodo, "Parametros")->children : nullptr; p; p = p->next) {
      xmlNode* valor = p->type == XML_ELEMENT_NODE ? Filho(p, "Valor") : nullptr;
      // Only the first child of Valor is examined, so a line break before the CDATA section makes
      // the parameter count as plain text.
      if (valor && valor->children && valor->children->type == XML_CDATA_SECTION_NODE)
        c.emCData.push_back(Conteudo(Filho(p, "Nome")));
    }
  }
  xmlFreeDoc(doc);
  return ok;
}

// Covers what element text needs: "a<b & c" becomes "a&lt;b &amp; c". Quotes are left alone, so
// the result does not suit attribute values.
std::string Escapar(const std::string& texto) {
  std::string s;
  for (char ch : texto) {
    switch (ch) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      default: s += ch;
    }
  }
  return s;
}

std::string Elemento(const std::string& nome, const std::string& valor) {
  return "<" + nome + ">" + Escapar(valor) + "</" + nome + ">";
}

// codigo and valor are escaped here, but resposta is inserted as it stands: it must be empty or
// markup already built with Elemento.
std::string Documento(int sessao, const std::string& codigo, const std::string& valor, const std::string& resposta) {
  return "<Integrador><Identificador><Valor>" + std::to_string(sessao) + "</Valor></Identificador>" +
         "<IntegradorResposta>" + Elemento("Codigo", codigo) + Elemento("Valor", valor) + "</IntegradorResposta>" +
         "<Resposta>" + resposta + "</Resposta></Integrador>";
}

}  // namespace

// The first of several equal names wins, and an absent parameter looks the same as an empty one.
std::string TComandoRecebido::Parametro(const std::string& nome) const {
  for (const auto& [n, v] : parametros)
    if (n == nome) return v;
  return {};
}

// Starts from the defaults; lines without "=" and unknown keys are ignored, and a repeated key
// takes its last value. The split is at the first "=", so "retorno=a=b" sets retorno to "a=b".
// Blanks are not trimmed.
TModoIntegrador TModoIntegrador::Ler(const std::string& texto) {
  TModoIntegrador m;
  std::istringstream linhas(texto);
  std::string linha;
  while (std::getline(linhas, linha)) {
    // Without this, a file with CRLF line ends would yield "1\r", which does not count as switched
    // on.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    const bool ligado = valor == "1" || valor == "true";
    if (chave == "nunca_tomar") m.nuncaTomar = ligado;
    else if (chave == "atraso_ms") m.atrasoMs = std::atoll(valor.c_str());
    else if (chave == "outra_sessao") m.outraSessao = ligado;
    else if (chave == "nfce_habilitada") m.nfceHabilitada = ligado;
    else if (chave == "ilegivel_ms") m.ilegivelMs = std::atoll(valor.c_str());
    else if (chave == "ee") m.ee = ligado;
    else if (chave == "barra_aspas") m.barraAspas = ligado;
    else if (chave == "barras_duplas") m.barrasDuplas = ligado;
    else if (chave == "chave_validador") m.chaveValidador = valor;
    else if (chave == "itens_fila") m.itensFila = std::atoi(valor.c_str());
    else if (chave == "retorno") m.retorno = valor;
    else if (chave == "estado_sat") m.estadoSat = valor;
    else if (chave == "tipo_cartao") m.tipoCartao = valor;
    else if (chave == "mensagem_pagamento") m.mensagemPagamento = valor;
    else if (chave == "recusa_resposta_fiscal") m.recusaRespostaFiscal = valor;
    else if (chave == "ultimos_digitos") m.ultimosDigitos = std::atoi(valor.c_str());
  }
  return m;
}

TIntegradorSimulado::TIntegradorSimulado(std::string pastaEntrada, std::string pastaSaida, std::string diario)
    : fEntrada(std::move(pastaEntrada)), fSaida(std::move(pastaSaida)), fArquivoDiario(std::move(diario)) {}

// The paths are collected before any command is taken, so files are not deleted while the folder
// is being iterated. Commands are handled in directory order, which is unspecified. A missing
// input folder gives an empty pass.
int TIntegradorSimulado::Processar(int64_t agoraMs) {
  Liberar(agoraMs);
  std::vector<fs::path> comandos;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fEntrada, ec)) {
    const fs::path& p = e.path();
    // Counts sightings, not distinct files: one ".tmp" present during three passes adds three.
    if (p.extension() == ".tmp") ++fTemporarios;
    if (p.extension() == ".xml") comandos.push_back(p);
  }
  int tomados = 0;
  for (const fs::path& p : comandos) {
    // emplace leaves an existing entry alone, so the first sighting is kept. With atrasoMs 500 and
    // a file first seen at 1000, a pass at 1400 waits and one at 1500 takes it.
    const auto [it, novo] = fVistoEm.emplace(p.string(), agoraMs);
    if (Modo.nuncaTomar || agoraMs - it->second < Modo.atrasoMs) continue;
    if (Tomar(p.string(), agoraMs)) ++tomados;
  }
  return tomados;
}

bool TIntegradorSimulado::Tomar(const std::string& arquivo, int64_t agoraMs) {
  // The content must be read before the unlink, after which the name no longer exists. If another
  // taker was faster, the failed unlink discards whatever was read.
  const std::string bytes = LerTudo(arquivo);
  // Taking a command is deleting it: whoever deletes it first owns it.
  if (::unlink(arquivo.c_str()) != 0) return false;
  fVistoEm.erase(arquivo);
  TComandoRecebido c;
  c.arquivo = fs::path(arquivo).filename().string();
  // A malformed command is still consumed and counts as taken, but it gets neither a journal entry
  // nor an answer.
  if (!LerComando(bytes, c)) {
    ++fMalFormados;
    return true;
  }
  // Recorded before the answer is chosen, so commands refused with "EE" appear in the journal too.
  fDiario.push_back(c);
  if (!fArquivoDiario.empty()) {
    std::string linha = c.arquivo + "|" + std::to_string(c.sessao) + "|" + c.componente + "|" + c.metodo;
    for (const auto& [n, v] : c.construtor) linha += "|" + n + "=" + v;
    for (const auto& [n, v] : c.parametros) linha += "|" + n + "=" + v;
    std::ofstream(fArquivoDiario, std::ios::app | std::ios::binary) << linha << "\n";
  }
  // The answer's name derives from the command's: "abc.xml" is answered as "abc-resposta.xml".
  GravarResposta(fs::path(arquivo).stem().string() + "-resposta", Responder(c), agoraMs);
  return true;
}

// The order of the tests sets the precedence: the broadcast hides "EE", and both come before any
// component is looked at, so no result is stored in either case.
std::string TIntegradorSimulado::Responder(const TComandoRecebido& c) {
  int sessao = c.sessao;
  if (Modo.outraSessao) ++sessao;
  if (Modo.nfceHabilitada) return Documento(0, "AP", "NFCE HABILITADA", "");
  if (Modo.ee) return Documento(sessao, "EE", "Erro simulado do integrador", "");

  // With both switches on, the text ok becomes \"ok||fim.
  auto resultado = [this](std::string texto) {
    if (Modo.barrasDuplas) texto += "||fim";
    if (Modo.barraAspas) texto = "\\\"" + texto;
    return texto;
  };
  // Stores the result exactly as sent, under the command's own session even when outraSessao
  // alters the number in the answer.
  auto comRetorno = [&](const std::string& texto) {
    const std::string r = resultado(texto);
    fRetornos[c.sessao] = r;
    return Documento(sessao, "AP", "Arquivo processado", Elemento("retorno", r));
  };

  if (c.componente == "VFP-e") {
    // The last chaveAcessoValidador in the constructor counts. An absent one is empty and is
    // refused when the mode requires a key.
    std::string chave;
    for (const auto& [n, v] : c.construtor)
      if (n == "chaveAcessoValidador") chave = v;
    if (!Modo.chaveValidador.empty() && chave != Modo.chaveValidador)
      return Documento(sessao, "EE", "Chave de acesso do validador inválida", "");
    if (c.metodo == "EnviarPagamento") {
      // Identifiers run 1001, 1002 and so on. The bare number is also stored, so a session look-up
      // after the first payment returns "1001".
      const int id = fProximoPagamento++;
      fRetornos[c.sessao] = std::to_string(id);
      return Documento(sessao, "AP", "Arquivo processado",
                       Elemento("IDPagamento", std::to_string(id)) + Elemento("Mensagem", Modo.mensagemPagamento) +
                           Elemento("StatusPagamento", "ENVIADO"));
    }
    if (c.metodo == "VerificarStatusValidador") {
      // Each queue id has its own counter. With itensFila 2, the first two queries find 0 and 1
      // and are told to wait; the third finds 2 and gets the card data. The id need not come from
      // an earlier EnviarPagamento.
      const int fila = std::atoi(c.Parametro("idFila").c_str());
      // A payment still queued: the validator names the queue item where the authorisation code goes.
      if (fConsultasFila[fila]++ < Modo.itensFila) {
        fRetornos[c.sessao] = resultado(kMensagemFila);
        return Documento(sessao, "AP", "Arquivo processado",
                         Elemento("CodigoAutorizacao", "queue item " + std::to_string(fila)) +
                             Elemento("retorno", resultado(kMensagemFila)));
      }
      using K = TCartaoSimulado;
      // Brand and last digits come from the mode so that a test can vary them; the other card
      // fields are fixed. This answer does not go through comRetorno, so it stores nothing for the
      // session.
      return Documento(sessao, "AP", "Arquivo processado",
                       Elemento("CodigoAutorizacao", K::CodigoAutorizacao) + Elemento("Bin", K::Bin) +
                           Elemento("DonoCartao", K::DonoCartao) + Elemento("DataExpiracao", K::DataExpiracao) +
                           Elemento("InstituicaoFinanceira", K::InstituicaoFinanceira) +
                           Elemento("Parcelas", std::to_string(K::Parcelas)) +
                           Elemento("UltimosQuatroDigitos", std::to_string(Modo.ultimosDigitos)) +
                           Elemento("CodigoPagamento", K::CodigoPagamento) +
                           Elemento("ValorPagamento", K::ValorPagamento) +
                           Elemento("idFila", std::to_string(fila)) + Elemento("Tipo", Modo.tipoCartao));
    }
    if (c.metodo == "EnviarStatusPagamento") return comRetorno("Status do pagamento recebido");
    if (c.metodo == "RespostaFiscal" && !Modo.recusaRespostaFiscal.empty())
      return Documento(sessao, "EE", Modo.recusaRespostaFiscal, "");
    if (c.metodo == "RespostaFiscal") return comRetorno("RF-" + c.Parametro("idFila"));
    return Documento(sessao, "EE", "Método desconhecido: " + c.metodo, "");
  }
  if (c.componente == "ConsultaNumeroSessao") {
    // The session looked up is the numeroSessao parameter, not the one identifying this command.
    // The stored text goes out without being decorated a second time.
    const auto it = fRetornos.find(std::atoi(c.Parametro("numeroSessao").c_str()));
    if (it == fRetornos.end()) return Documento(sessao, "EE", "Sessão não encontrada", "");
    return Documento(sessao, "AP", "Arquivo processado", Elemento("retorno", it->second));
  }
  if (c.componente == "MF-e" && !Modo.estadoSat.empty()) {
    bool recusado = false;
    const std::string r = ResponderMFe(c, recusado);
    // A refusal bypasses comRetorno, so an earlier result stored for the session stays as it was.
    if (recusado) return Documento(sessao, "EE", r, "");
    return comRetorno(r);
  }
  if (!Modo.retorno.empty()) return comRetorno(Modo.retorno);
  return Documento(sessao, "EE", "Componente não suportado: " + c.componente, "");
}

// Translates a command into a device function name and positional arguments. recusado starts true,
// so every early return is a refusal whose text is the reason; it is cleared only once the command
// has been accepted.
std::string TIntegradorSimulado::ResponderMFe(const TComandoRecebido& c, bool& recusado) {
  recusado = true;
  auto emCData = [&](const std::string& nome) {
    for (const std::string& n : c.emCData)
      if (n == nome) return true;
    return false;
  };
  // A document parameter must come in CDATA, on one line, with single blanks and no blank between tags.
  auto compactado = [&](const std::string& nome, std::string& valor) {
    // valor is filled even when the check fails. "<a><b>" passes, while "<a> <b>" or two blanks in
    // a row is rejected.
    valor = c.Parametro(nome);
    if (!emCData(nome)) return false;
    return valor.find('\n') == std::string::npos && valor.find('\r') == std::string::npos &&
           valor.find("  ") == std::string::npos && valor.find("> <") == std::string::npos;
  };
  if (std::atoi(c.Parametro("numeroSessao").c_str()) != c.sessao) return "numeroSessao difere do identificador";
  const std::string codigo = c.Parametro("codigoDeAtivacao");
  std::string funcao;
  std::vector<std::string> args;
  std::string dados;
  if (c.metodo == "AssociarAssinatura") {
    funcao = "AssociarAssinatura";
    args = {codigo, c.Parametro("cnpjValue"), c.Parametro("assinaturaCNPJs")};
  } else if (c.metodo == "AtivarMFe") {
    funcao = "AtivarSAT";
    // Here subComando comes before the activation code, unlike the other calls, where the code is
    // first.
    args = {c.Parametro("subComando"), codigo, c.Parametro("CNPJ"), c.Parametro("cUF")};
  } else if (c.metodo == "AtualizarSoftwareMFe" || c.metodo == "BloquearMFe" || c.metodo == "DesbloquearMFe" ||
             c.metodo == "ConsultarStatusOperacionalMFE" || c.metodo == "ExtrairLogs") {
    funcao = c.metodo == "AtualizarSoftwareMFe"            ? "AtualizarSoftwareSAT"
             : c.metodo == "BloquearMFe"                   ? "BloquearSAT"
             : c.metodo == "DesbloquearMFe"                ? "DesbloquearSAT"
             : c.metodo == "ConsultarStatusOperacionalMFE" ? "ConsultarStatusOperacional"
                                                           : "ExtrairLogs";
    args = {codigo};
  } else if (c.metodo == "CancelarUltimaVenda") {
    if (!compactado("dadosCancelamento", dados)) return "dadosCancelamento fora de CDATA compactado";
    funcao = "CancelarUltimaVenda";
    // The command carries the key without its prefix, which is added for the device.
    args = {codigo, "CFe" + c.Parametro("chave"), dados};
  } else if (c.metodo == "ComunicarCertificadoICPBRASIL") {
    funcao = c.metodo;
    args = {codigo, c.Parametro("certificado")};
  } else if (c.metodo == "ConfigurarInterfaceDeRedeMFE") {
    // The value must end in "|||", which is cut off before the call: "<config/>|||" is passed on
    // as "<config/>". The suffix test also guarantees that the subtraction of 3 cannot underflow.
    if (!compactado("dadosConfiguracao", dados) || !dados.ends_with("|||"))
      return "dadosConfiguracao fora de CDATA compactado";
    funcao = "ConfigurarInterfaceDeRede";
    args = {codigo, dados.substr(0, dados.size() - 3)};
  } else if (c.metodo == "ConsultarNumeroSessao") {
    funcao = c.metodo;
    // The session being asked about travels as an argument; the call itself still runs under
    // c.sessao.
    args = {codigo, c.Parametro("cNumeroDeSessao")};
  } else if (c.metodo == "ConsultarMFe") {
    // args stays empty: this function is called without the activation code.
    funcao = "ConsultarSAT";
  } else if (c.metodo == "EnviarDadosVenda" || c.metodo == "TesteFimAFim") {
    if (!compactado("dadosVenda", dados)) return "dadosVenda fora de CDATA compactado";
    // Only a real sale must repeat the session in nrDocumento; TesteFimAFim is exempt.
    if (c.metodo == "EnviarDadosVenda" && std::atoi(c.Parametro("nrDocumento").c_str()) != c.sessao)
      return "nrDocumento difere da sessão";
    funcao = c.metodo;
    args = {codigo, dados};
  } else if (c.metodo == "TrocarCodigoDeAtivacao") {
    funcao = c.metodo;
    args = {codigo, c.Parametro("opcao"), c.Parametro("novoCodigo"), c.Parametro("confNovoCodigo")};
  } else {
    return "Método desconhecido: " + c.metodo;
  }
  recusado = false;
  // Whatever the device returns counts as a result, so an error it reports in its text still goes
  // out in an "AP" answer.
  return sat::ExecutarSAT(Modo.estadoSat, funcao, c.sessao, args);
}

// Writing under ".tmp" and renaming within the same folder means a reader never finds a
// half-written ".xml".
void TIntegradorSimulado::GravarResposta(const std::string& nome, const std::string& texto, int64_t agoraMs) {
  const fs::path temporario = fs::path(fSaida) / (nome + ".tmp");
  const fs::path final = fs::path(fSaida) / (nome + ".xml");
  // Answers leave in Windows-1252, the encoding in which LerComando reads commands.
  const std::string bytes = Utf8ToWin1252(texto, TUnmappable::Replace);
  if (Modo.ilegivelMs > 0 && !fIlegivelUsado) {
    // Unreadable until the answer replaces it: the program sees the name, a link to a missing file.
    fIlegivelUsado = true;
    const fs::path alvo = fs::path(fSaida) / "pendentes" / (nome + ".xml");
    fs::create_directories(alvo.parent_path());
    fs::create_symlink(alvo, temporario);
    // rename moves the link itself, so the final name appears at once while its target does not
    // exist.
    fs::rename(temporario, final);
    // An answer written at 1000 with ilegivelMs 300 is released by the first pass at 1300 or
    // later.
    fPendentes.push_back({final.string(), bytes, agoraMs + Modo.ilegivelMs});
    return;
  }
  // The stream is a temporary object, closed at the end of this statement, so the data is flushed
  // before the rename.
  std::ofstream(temporario, std::ios::binary) << bytes;
  fs::rename(temporario, final);
}

void TIntegradorSimulado::Liberar(int64_t agoraMs) {
  for (auto it = fPendentes.begin(); it != fPendentes.end();) {
    if (agoraMs < it->liberarEm) {
      ++it;
      continue;
    }
    // The text goes to a separate file because opening the final name for writing would follow the
    // link and create the file in "pendentes". The rename then replaces the link with a regular
    // file.
    const std::string temporario = it->alvo + ".tmp";
    std::ofstream(temporario, std::ios::binary) << it->texto;
    fs::rename(temporario, it->alvo);
    // erase returns the next element, so the loop advances only in the branch that keeps an entry.
    it = fPendentes.erase(it);
  }
}

}  // namespace fakes
