/*
 * Issues, cancels, corrects, voids and queries NF-e by exchanging files with an external program
 * instead of calling SEFAZ itself. Each operation derives its file names from a key, deletes old
 * answers, writes a request into the Enviar folder and then lets Sondar look for an answer in
 * Enviadas, Retorno or Recusadas. The polling lambdas fill the result by reference and return true
 * once the matter is decided; a false from Sondar becomes the timeout message. GetInstance has to
 * run first, because it checks the folders and loads the subfolder format that the paths under
 * Enviadas depend on. That format and the last refusal status are shared by the whole process.
 */
#include "emission/emissor_uninfe.h"

#include <filesystem>
#include <initializer_list>
#include <sstream>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

namespace fs = std::filesystem;

// Enviar hands Sondar 150 checks with 1000 ms between them, so it waits about 150 seconds; the
// other operations use 30 checks, about 30 seconds.
constexpr int kVerificacoesEnvio = 150;
constexpr int kVerificacoes = 30;
constexpr int kIntervaloMs = 1000;
constexpr const char* kNS = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The state sits outside the emitter object because FormatoSubPastas, UltimoCStat and SubPasta
// read it without touching instance members. GetInstance rewrites both fields; Enviar changes only
// ultimoCStat.
struct TEstadoUniNFe {
  std::string formatoSubPastas = "yyyymm";
  int ultimoCStat = 0;
};

TEstadoUniNFe& EstadoUniNFe() {
  static TEstadoUniNFe estado;
  return estado;
}

std::string Em(const std::string& pasta, const std::string& nome) { return pasta + "/" + nome; }

bool Existe(const std::string& arquivo) { return fs::is_regular_file(arquivo); }

// Failures go into the error_code and are dropped, so deleting an answer that was never written
// raises nothing.
void Apagar(std::initializer_list<std::string> arquivos) {
  for (const std::string& arquivo : arquivos) {
    std::error_code erro;
    fs::remove(arquivo, erro);
  }
}

// Request files go out in UTF-8 with CR LF line ends, as their declaration says.
std::string TextoPedido(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& linha : linhas) texto += linha + "\r\n";
  return texto;
}

// Operator text as element content: it cannot close or open an element of the request.
std::string ConteudoXML(const std::string& texto, bool semAcentos) {
  return PrepararTextoXML(false, Trim(texto), semAcentos, false, "");
}

// The program writes its answers in UTF-8 or in the machine's code page: entities and encoding decoded.
std::string DecodificarResposta(const AnsiString& bytes) {
  return ConverterEntidadesXML(bytes, true, IsValidUtf8(bytes));
}

// A tag value as read (UTF-8), its entities decoded.
std::string DecodificarTag(const Variant& valor) { return ConverterEntidadesXML(valor.AsString(), true, true); }

// Text whose conversion raises counts as 0. It serves values that may be absent, such as the first
// idLote or a status from a file that is not there; InteiroObrigatorio is the strict counterpart.
int InteiroOuZero(const std::string& texto) {
  try {
    return Variant(Trim(texto)).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

// A status where the answer must carry one: an empty or non-numeric value raises.
int InteiroObrigatorio(const std::string& texto) {
  const std::string t = Trim(texto);
  // Starting from !t.empty() makes empty text fail as well. A sign or a decimal point also fails,
  // since only the characters 0 to 9 pass.
  bool digitos = !t.empty();
  for (char c : t) digitos = digitos && c >= '0' && c <= '9';
  // Nine digits give at most 999999999, which fits a 32-bit int, so the stoi below cannot
  // overflow.
  if (!digitos || t.size() > 9) throw EConvertError("'" + t + "' não é um valor inteiro válido");
  return std::stoi(t);
}

// "yyyy-mm-ddThh:nn:ss" of now with the machine's offset.
std::string DataHoraEvento() {
  return FormatarDataHoraBR(Now(), "YYYY-MM-DD") + "T" + FormatarDataHoraBR(Now(), "hh:nn:ss") + FusoHorarioSistema();
}

// A stored 41 gives 42, and a missing or unreadable value gives 1. Calling this does not reserve
// the number: EnviarEvento stores it only after the event is accepted, so a failed attempt leaves
// the same number for the next one.
int ProximoLote(db::TConnection& conexao) {
  return InteiroOuZero(GetConfig("NFe", "idLote", "0", conexao).AsString()) + 1;
}

std::string DoisDigitos(int n) { return CompletarEsquerda(std::to_string(n), "0", 2); }

}  // namespace

// What differs between the two kinds of event that EnviarEvento handles: the step number for
// ExecutarEtapa and the texts. erroEnvio goes into the result, while tituloErro captions the
// message box with the program's own explanation. The pointers are not owned, so they must point
// to text that lives on, such as literals.
struct TEmissorUniNFe::TTextosEvento {
  int etapa;
  const char* homologado;
  const char* recusado;
  const char* erroEnvio;
  const char* tituloErro;
  const char* tempoEsgotado;
};

// GetInstance hands this function to GarantirInstancia as the builder of the shared emitter.
std::unique_ptr<TEmissorNFe> TEmissorUniNFe::Construir() {
  return std::unique_ptr<TEmissorNFe>(new TEmissorUniNFe(TConstrucao{}));
}

// Returns a reference into the shared state, so a later GetInstance changes the text under whoever
// kept the reference.
const std::string& TEmissorUniNFe::FormatoSubPastas() { return EstadoUniNFe().formatoSubPastas; }
int TEmissorUniNFe::UltimoCStat() { return EstadoUniNFe().ultimoCStat; }

// With the format "yyyymm", a date in March 2024 gives "202403". Backslashes in the configured
// format become slashes, so a format split by them yields nested folders that fit the "/" used by
// Em.
std::string TEmissorUniNFe::SubPasta(TDateTime data) {
  std::string pasta = FormatarDataBR(data, FormatoSubPastas());
  for (char& c : pasta)
    if (c == '\\') c = '/';
  return pasta;
}

TEmissorNFe* TEmissorUniNFe::GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                         TTipoOperacao TipoOperacao) {
  // The object returned at the end is this one; the base GetInstance further down is called for
  // its work on the arguments, and its return value is ignored.
  TEmissorNFe& instancia = GarantirInstancia(&TEmissorUniNFe::Construir);
  // An empty setting counts as a missing folder, so it gets the same message as a path that does
  // not exist.
  auto existe = [](const std::string& pasta) { return !pasta.empty() && fs::is_directory(pasta); };
  // Mailing exchanges no files with the program, so it works without the folders being configured.
  // For every other operation the first missing folder raises, and the factory turns that into the
  // text for the operator.
  if (TipoOperacao != toEnvioEmail) {
    const TEmpresa& empresa = DadosEmpresa;
    if (!existe(empresa.Enviar)) throw Exception("Informe a pasta de envio do UniNFe.");
    if (!existe(empresa.Enviadas)) throw Exception("Informe a pasta para armazenar as NFe enviadas do UniNFe.");
    if (!existe(empresa.Recusadas)) throw Exception("Informe a pasta de erro do UniNFe.");
    if (!existe(empresa.Retorno)) throw Exception("Informe a pasta de retorno do UniNFe.");
    if (!existe(empresa.Aguardando)) throw Exception("Informe a pasta de aguardando do UniNFe.");
    if (!existe(GetConfig("NFe", "pastaSchemas", "", Conector).AsString()))
      throw Exception("Informe a pasta dos schemas da NFe.");
  }
  if (TipoOperacao == toDownload) {
    // Downloads run in process and need the certificate.
    ChecarCertificado(Conector);
  }
  // Everything from here on runs only after the checks have passed. If one of them raises, the
  // subfolder format and the last status keep their earlier values.
  TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
  EstadoUniNFe().formatoSubPastas = GetConfig("InfoGeral", "FormatoSubPastas", "yyyymm", Conector).AsString();
  // Cleared so that DuplicidadeNFe and NFeDenegada do not answer from the refusal of an earlier
  // emission.
  EstadoUniNFe().ultimoCStat = 0;
  return &instancia;
}

// Returns the tag from the first group of the list that the file contains, so the order of the
// list matters. A missing file, or one with none of the groups, gives an empty string, which
// callers cannot tell from an empty tag.
Variant TEmissorUniNFe::LerTagRetorno(const std::string& arquivo, TfscTipoCampo tipo, const std::string& tag,
                                      bool situacao) {
  if (!Existe(arquivo)) return std::string();
  // The reader takes a file without byte-order mark as Windows-1252; the program's UTF-8 answers get one.
  std::string bytes = LerArquivo(arquivo);
  // The first test keeps a Windows-1252 file as it is; the second avoids adding a second mark to a
  // file that already has one.
  if (IsValidUtf8(bytes) && bytes.rfind("\xEF\xBB\xBF", 0) != 0) bytes.insert(0, "\xEF\xBB\xBF");
  std::istringstream entrada(bytes);
  TLeitor leitor;
  leitor.CarregarArquivo(entrada);
  for (const char* grupo :
       {"DadosLoteNfe", "infRec", "retConsSitNFe", "protNFe", "retEvento", "infInut", "retConsStatServ"}) {
    // In the answer to a query, retConsSitNFe carries the status of the query and the protNFe
    // inside it carries the protocol. True reads the former; false skips it, so that the search
    // goes on to the protocol.
    if (!situacao && std::string(grupo) == "retConsSitNFe") continue;
    if (!leitor.rExtrai(1, grupo).empty()) return leitor.rCampo(tipo, tag);
  }
  return std::string();
}

// The three arguments are unnamed and have no effect here. All file names come from the key of the
// first note in the list.
TReturnBoolean TEmissorUniNFe::Enviar(int, bool, bool) {
  TReturnBoolean r;
  r.Clear();
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  if (notas.Count() == 0) {
    r.Mensage = "Adicione no mínimo uma NF-e";
    return r;
  }
  const TEmpresa& empresa = DadosEmpresa;
  // The lambda writes to r by reference, and r is returned right after the call, so the step has
  // to be finished when ExecutarEtapa comes back.
  ExecutarEtapa(2, [&] {
    const std::string chave = notas[0].NumID();
    // The month folder follows the issue date, not today: a note issued on 31 March and sent on 1
    // April is looked for under March.
    const std::string autorizada = Em(Em(empresa.Enviadas, SubPasta(notas[0].NFe().Ide.dEmi)), chave + "-procNFe.xml");
    const std::string recusada = Em(empresa.Recusadas, chave + "-nfe.xml");
    const std::string erro = Em(empresa.Retorno, chave + "-nfe.err");
    // Leftovers of an earlier attempt would be taken for the answer to this one. The authorised
    // file is not deleted, so a note that already has its authorisation is settled at the first
    // check.
    Apagar({erro, recusada});
    if (!notas.GravarXML(Em(empresa.Enviar, chave + "-nfe.xml")))
      throw Exception("Não foi possível gravar " + Em(empresa.Enviar, chave + "-nfe.xml"));
    // The lambda returns true to stop and false to be asked again; decidiu stays false when the
    // checks run out.
    const bool decidiu = Sondar(kVerificacoesEnvio, kIntervaloMs, [&] {
      if (Existe(autorizada)) {
        // Only this note's own authorisation counts; another file there is not the answer.
        const std::string chaveProtocolo = LerTagRetorno(autorizada, tcStr, "chNFe", false).AsString();
        const int cStat = InteiroOuZero(LerTagRetorno(autorizada, tcStr, "cStat", false).AsString());
        if (chaveProtocolo == chave && CStatAutorizado(cStat)) {
          const TReturnBoolean lido = LerArquivoXML(autorizada);
          // A file that does not load does not end the wait: the refusal and error files are
          // looked at next, and a later check tries the load again.
          if (lido.Value) {
            r = lido;
            return true;
          }
        }
      }
      // The refused note counts here only without an error file. When both exist, the branch below
      // reports the text of the error file instead.
      if (Existe(recusada) && !Existe(erro)) {
        LerArquivoXML(recusada);
        // The reason for a refusal is reached through three files: the note's key leads to the
        // batch number, the batch to the receipt, and the receipt to the processing result. Batch
        // 123 is padded to 15 digits, giving "000000000000123-rec.xml". A missing file along the
        // way gives empty text rather than an exception, and the status ends as 0.
        const std::string lote = CompletarEsquerda(
            LerTagRetorno(Em(empresa.Retorno, chave + "-num-lot.xml"), tcStr, "NumeroLoteGerado", false).AsString(),
            "0", 15);
        const std::string recibo =
            LerTagRetorno(Em(empresa.Retorno, lote + "-rec.xml"), tcStr, "nRec", false).AsString();
        const std::string processamento = Em(empresa.Retorno, recibo + "-pro-rec.xml");
        const int cStat = InteiroOuZero(LerTagRetorno(processamento, tcStr, "cStat", false).AsString());
        // Kept beyond this call, because DuplicidadeNFe and NFeDenegada are asked after Enviar has
        // returned.
        EstadoUniNFe().ultimoCStat = cStat;
        r.Value = false;
        r.HasError = true;
        r.Mensage = CStatDenegado(cStat) ? std::string("Nota DENEGADA pela SEFAZ")
                                         : DecodificarTag(LerTagRetorno(processamento, tcEsp, "xMotivo", false));
        return true;
      }
      if (Existe(erro)) {
        r.Value = false;
        r.HasError = true;
        r.Mensage = DecodificarResposta(LerArquivo(erro));
        return true;
      }
      return false;
    });
    // Only the message is set on a timeout; the flags stay as Clear left them.
    if (!decidiu) r.Mensage = "ERRO AO EMITIR NOTA: Tempo de resposta excedido.";
  });
  return r;
}

// Depends on the status Enviar stored at its last refusal. After GetInstance that status is 0 and
// the answer is false until a refusal arrives.
bool TEmissorUniNFe::DuplicidadeNFe() { return UltimoCStat() == 204; }

bool TEmissorUniNFe::NFeDenegada() { return CStatDenegado(UltimoCStat()); }

// The common path of cancellation and correction letter: the caller supplies the finished request
// and the suffix, and the answer names are derived here. The result starts as a failure from
// ResultadoEventoFalho and becomes a success only when the accepted event file is found.
TReturnInteger TEmissorUniNFe::EnviarEvento(const TTextosEvento& textos, const std::string& chave,
                                            const std::string& sufixo, const std::string& pedido, TDateTime emissao) {
  TReturnInteger r = ResultadoEventoFalho();
  const TEmpresa& empresa = DadosEmpresa;
  // sufixo: "-env-canc" or "-nn-env-cce"; the answers' names follow it.
  const std::string resposta = sufixo == "-env-canc" ? "-ret-env-canc" : sufixo.substr(0, 3) + "-ret-env-cce";
  // For "-03-env-cce" the first three characters give "-03-ret-env-cce", and the two after the
  // hyphen give "_03-procEventoNFe.xml". The suffix must therefore keep a two-digit number at that
  // place.
  const std::string procEvento =
      sufixo == "-env-canc" ? "_110111_01-procEventoNFe.xml" : "_" + sufixo.substr(1, 2) + "-procEventoNFe.xml";
  // emissao is the issue date of the note, so the event is looked for beside the note even when it
  // is sent in a later month.
  const std::string homologado = Em(Em(empresa.Enviadas, SubPasta(emissao)), chave + procEvento);
  const std::string recusado = Em(empresa.Recusadas, chave + sufixo + ".xml");
  const std::string retorno = Em(empresa.Retorno, chave + resposta + ".xml");
  const std::string erro = Em(empresa.Retorno, chave + resposta + ".err");
  ExecutarEtapa(textos.etapa, [&] {
    // The accepted event file is left alone, so an event accepted earlier under the same name is
    // reported as accepted at the first check.
    Apagar({recusado, retorno, erro});
    GravarArquivo(Em(empresa.Enviar, chave + sufixo + ".xml"), pedido);
    const int lote = ProximoLote(Conexao());
    const bool decidiu = Sondar(kVerificacoes, kIntervaloMs, [&] {
      // Looked at before the return file, so an accepted event is reported as accepted even if a
      // return file is there too.
      if (Existe(homologado)) {
        r.Mensage = textos.homologado;
        r.HasError = false;
        // A fixed value: the status inside the accepted file is not read.
        r.Value = 135;
        // Stored only now, so the batch number advances with accepted events and not with refused
        // or timed-out ones.
        SetConfig("NFe", "idLote", lote, Conexao(), false);
        // Uses the same loader as GarantirEventoCarregado, which asks the operator for a file when
        // no event is loaded at printing.
        LerArquivoEvento(homologado);
        return true;
      }
      if (Existe(retorno)) {
        // An answer without a numeric cStat raises here instead of being passed on as status 0.
        // HasError is not touched, so it keeps the failure set at the start.
        r.Value = InteiroObrigatorio(LerTagRetorno(retorno, tcStr, "cStat", false).AsString());
        r.Mensage =
            std::string(textos.recusado) + "\r" + DecodificarTag(LerTagRetorno(retorno, tcEsp, "xMotivo", false));
        return true;
      }
      if (Existe(recusado)) {
        // The result carries only the short text; the program's explanation from the error file
        // goes to the operator in a box. Value stays as ResultadoEventoFalho set it.
        r.Mensage = textos.erroEnvio;
        Mensagem(DecodificarResposta(LerArquivo(erro)), textos.tituloErro, MB_ICONERROR);
        return true;
      }
      return false;
    });
    if (!decidiu) r.Mensage = textos.tempoEsgotado;
  });
  return r;
}

TReturnInteger TEmissorUniNFe::CancelarNFe(const std::string& motivo) {
  TReturnInteger r = ResultadoEventoFalho();
  // A non-null text is the reason for refusing, and the method returns it before any file is
  // written.
  if (const char* recusa = RecusaCancelamento(motivo)) {
    r.Mensage = recusa;
    return r;
  }
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  const NotaFiscal& nota = notas[0];
  const std::string chave = nota.NumID();
  // The Id joins the event type 110111, the key and the sequence "01": 2 + 6 + 44 + 2 = 54
  // characters. It must agree with tpEvento and nSeqEvento in the request and with the
  // "_110111_01" in the file name that EnviarEvento waits for.
  const std::string id = "ID110111" + chave + "01";
  const TEmpresa& empresa = DadosEmpresa;
  // The NF-e schema fixes the order of these elements, so lines cannot be moved freely. cOrgao is
  // the state code that opens the key: a key starting with 35 gives 35. The reason loses its
  // accents and is escaped before it goes into xJust.
  const std::vector<std::string> pedido = {kDeclaracao,
                                           std::string("<envEvento versao=\"1.00\" xmlns=\"") + kNS + "\">",
                                           "<idLote>" + std::to_string(ProximoLote(Conexao())) + "</idLote>",
                                           std::string("<evento versao=\"1.00\" xmlns=\"") + kNS + "\">",
                                           "<infEvento Id=\"" + id + "\">",
                                           "<cOrgao>" + chave.substr(0, 2) + "</cOrgao>",
                                           "<tpAmb>" + std::to_string(empresa.Ambiente) + "</tpAmb>",
                                           "<CNPJ>" + SomenteNumeros(empresa.CNPJ) + "</CNPJ>",
                                           "<chNFe>" + chave + "</chNFe>",
                                           "<dhEvento>" + DataHoraEvento() + "</dhEvento>",
                                           "<tpEvento>110111</tpEvento>",
                                           "<nSeqEvento>1</nSeqEvento>",
                                           "<verEvento>1.00</verEvento>",
                                           "<detEvento versao=\"1.00\">",
                                           "<descEvento>Cancelamento</descEvento>",
                                           "<nProt>" + ConteudoXML(nota.NFe().procNFe.nProt, false) + "</nProt>",
                                           "<xJust>" + ConteudoXML(RemoverAcentos(Trim(motivo)), true) + "</xJust>",
                                           "</detEvento>",
                                           "</infEvento>",
                                           "</evento>",
                                           "</envEvento>"};
  // Static, so the texts are built once and the reference given to EnviarEvento stays valid.
  static const TTextosEvento kTextos{3,
                                     "CANCELAMENTO HOMOLOGADO",
                                     "CANCELAMENTO RECUSADO",
                                     "Erro ao Enviar Cancelamento",
                                     "Cancelamento",
                                     "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido."};
  return EnviarEvento(kTextos, chave, "-env-canc", TextoPedido(pedido), nota.NFe().Ide.dEmi);
}

TReturnInteger TEmissorUniNFe::CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) {
  TReturnInteger r = ResultadoEventoFalho();
  if (const char* recusa = RecusaCartaCorrecao(nSeqEvento, texto)) {
    r.Mensage = recusa;
    return r;
  }
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  const NotaFiscal& nota = notas[0];
  const std::string chave = nota.NumID();
  // Sequence 3 becomes "03" in the Id and in the file names, while the nSeqEvento element carries
  // the plain 3. All of them must come from the same number.
  const std::string nn = DoisDigitos(nSeqEvento);
  const TEmpresa& empresa = DadosEmpresa;
  // The evento element takes its namespace from envEvento around it. The wording of xCondUso is
  // prescribed by SEFAZ and must stay letter for letter; its literals join into one string, so the
  // blank at the end of each piece is part of the text.
  const std::vector<std::string> pedido = {
      kDeclaracao,
      std::string("<envEvento versao=\"1.00\" xmlns=\"") + kNS + "\">",
      "<idLote>" + std::to_string(ProximoLote(Conexao())) + "</idLote>",
      "<evento versao=\"1.00\">",
      "<infEvento Id=\"ID110110" + chave + nn + "\">",
      "<cOrgao>" + chave.substr(0, 2) + "</cOrgao>",
      "<tpAmb>" + std::to_string(empresa.Ambiente) + "</tpAmb>",
      "<CNPJ>" + SomenteNumeros(empresa.CNPJ) + "</CNPJ>",
      "<chNFe>" + chave + "</chNFe>",
      "<dhEvento>" + DataHoraEvento() + "</dhEvento>",
      "<tpEvento>110110</tpEvento>",
      "<nSeqEvento>" + std::to_string(nSeqEvento) + "</nSeqEvento>",
      "<verEvento>1.00</verEvento>",
      "<detEvento versao=\"1.00\">",
      "<descEvento>Carta de Correcao</descEvento>",
      "<xCorrecao>" + ConteudoXML(RemoverAcentos(Trim(texto)), true) + "</xCorrecao>",
      "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
      "dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, "
      "desde que o erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: "
      "base de calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a "
      "correcao de dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao "
      "ou de saida.</xCondUso>",
      "</detEvento>",
      "</infEvento>",
      "</evento>",
      "</envEvento>"};
  static const TTextosEvento kTextos{4,
                                     "Carta de correção HOMOLOGADA",
                                     "Carta de correção RECUSADA",
                                     "Erro ao Enviar Carta de correção",
                                     "Carta de Correção",
                                     "ERRO AO TENTAR GERAR CARTA DE CORREÇÃO: Tempo de resposta excedido."};
  // The hyphens around nn give "-03-env-cce", the shape that EnviarEvento cuts apart to name the
  // answers.
  return EnviarEvento(kTextos, chave, "-" + nn + "-env-cce", TextoPedido(pedido), nota.NFe().Ide.dEmi);
}

TReturnBoolean TEmissorUniNFe::InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa,
                                                   int AModelo, int ASerie, int ANumeroInicial, int ANumeroFinal) {
  TReturnBoolean r;
  r.Clear();
  // The arguments are checked before the step starts, so a refused range leaves no request file
  // behind.
  if (const char* recusa = RecusaInutilizacao(ACNPJ, AJustificativa, AModelo, ASerie, ANumeroInicial, ANumeroFinal)) {
    r.Mensage = recusa;
    return r;
  }
  const TEmpresa& empresa = DadosEmpresa;
  ExecutarEtapa(5, [&] {
    // This id is both the Id attribute and the stem of all five file names, which ties the answers
    // to this range. The year in the request has two digits, 2024 % 100 = 24, and the state code
    // is the first two characters of CodCidade.
    const std::string id = IdInutilizacao(ACNPJ, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
    // There is no note and so no issue date: the folder is that of the current month, fixed before
    // the waiting starts.
    const std::string homologado = Em(Em(empresa.Enviadas, SubPasta(Now())), id + "-procInutNFe.xml");
    const std::string recusado = Em(empresa.Recusadas, id + "-ped-inu.xml");
    const std::string retorno = Em(empresa.Retorno, id + "-inu.xml");
    const std::string erro = Em(empresa.Retorno, id + "-inu.err");
    Apagar({recusado, retorno, erro});
    // The justification keeps its accents: the file is UTF-8.
    GravarArquivo(
        Em(empresa.Enviar, id + "-ped-inu.xml"),
        TextoPedido({kDeclaracao, std::string("<inutNFe xmlns=\"") + kNS + "\" versao=\"4.00\">",
                     "  <infInut Id=\"" + id + "\">", "    <tpAmb>" + std::to_string(empresa.Ambiente) + "</tpAmb>",
                     "    <xServ>INUTILIZAR</xServ>",
                     "    <cUF>" + ConteudoXML(Esquerda(empresa.CodCidade, 2), false) + "</cUF>",
                     "    <ano>" + DoisDigitos(DecodeDate(Now()).year % 100) + "</ano>",
                     "    <CNPJ>" + RemoverCaracteresEspeciais(ACNPJ, true) + "</CNPJ>",
                     "    <mod>" + std::to_string(AModelo) + "</mod>",
                     "    <serie>" + std::to_string(ASerie) + "</serie>",
                     "    <nNFIni>" + std::to_string(ANumeroInicial) + "</nNFIni>",
                     "    <nNFFin>" + std::to_string(ANumeroFinal) + "</nNFFin>",
                     "    <xJust>" + ConteudoXML(AJustificativa, false) + "</xJust>", "  </infInut>", "</inutNFe>"}));
    const bool decidiu = Sondar(kVerificacoes, kIntervaloMs, [&] {
      if (Existe(homologado)) {
        r.Value = true;
        r.HasError = false;
        r.Mensage.clear();
        return true;
      }
      // Reached only when no accepted file exists. It sets the message alone, so the flags remain
      // as Clear left them.
      if (Existe(retorno)) {
        r.Mensage = "Inutilização RECUSADA\r" + DecodificarTag(LerTagRetorno(retorno, tcEsp, "xMotivo", false));
        return true;
      }
      if (Existe(recusado)) {
        r.Mensage = "Erro ao Enviar Inutilização";
        Mensagem(DecodificarResposta(LerArquivo(erro)), "Inutilização", MB_ICONERROR);
        return true;
      }
      return false;
    });
    if (!decidiu) r.Mensage = "ERRO AO TENTAR INUTILIZAR SEQUÊNCIA: Tempo de resposta excedido.";
  });
  return r;
}

TReturnBoolean TEmissorUniNFe::VerificarNFe() {
  TReturnBoolean r;
  r.Clear();
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  // Exactly one note is required, since the query, the comparison of keys and the files written
  // below all concern notas[0].
  if (notas.Count() != 1) {
    r.Mensage = "Informe uma NFe para verificar";
    return r;
  }
  const TEmpresa& empresa = DadosEmpresa;
  ExecutarEtapa(6, [&] {
    NotaFiscal& nota = notas[0];
    const std::string chave = nota.NumID();
    const std::string resposta = Em(empresa.Retorno, chave + "-sit.xml");
    const std::string erro = Em(empresa.Retorno, chave + "-sit.err");
    Apagar({erro, resposta});
    // The enumeration of tpEmis counts from 0 and the XML from 1, hence the + 1: the first value
    // is sent as 1.
    GravarArquivo(
        Em(empresa.Enviar, chave + "-ped-sit.xml"),
        TextoPedido({kDeclaracao, std::string("<consSitNFe xmlns=\"") + kNS + "\" versao=\"4.00\">",
                     "    <tpAmb>" + std::to_string(empresa.Ambiente) + "</tpAmb>", "    <xServ>CONSULTAR</xServ>",
                     "    <tpEmis>" + std::to_string(static_cast<int>(nota.NFe().Ide.tpEmis) + 1) + "</tpEmis>",
                     "    <chNFe>" + chave + "</chNFe>", "</consSitNFe>"}));
    const bool decidiu = Sondar(kVerificacoes, kIntervaloMs, [&] {
      if (Existe(resposta)) {
        // Repeated at each check that finds an answer file, including one about another note, for
        // which the wait goes on.
        MostrarEtapa(7);
        // An answer about another note says nothing of this one.
        if (LerTagRetorno(resposta, tcStr, "chNFe", true).AsString() != chave) return false;
        // Read with true: this is the status of the query itself, and it decides success. The
        // protocol's own status is read further down with false.
        const int cStat = InteiroObrigatorio(LerTagRetorno(resposta, tcStr, "cStat", true).AsString());
        r.Mensage = LerTagRetorno(resposta, tcStr, "xMotivo", true).AsString();
        r.Value = CStatAutorizado(cStat);
        r.HasError = !r.Value;
        // For an authorised note the local files are rebuilt from the loaded note and the protocol
        // in the answer. Any other status changes neither the note nor the Enviadas folder.
        if (r.Value) {
          const std::string pasta = Em(empresa.Enviadas, SubPasta(nota.NFe().Ide.dEmi));
          // The month folder may not exist yet; a folder that is already there is no error.
          fs::create_directories(pasta);
          notas.GravarXML(Em(pasta, chave + "-nfe.xml"));
          // A reference into the loaded note: the assignments below change the note in memory,
          // which the second save depends on. They are read with false so that they come from the
          // protocol group and not from the query's status.
          TProcNFe& proc = nota.NFe().procNFe;
          bool ok = true;
          proc.tpAmb = StrParaTipoAmbiente(ok, LerTagRetorno(resposta, tcStr, "tpAmb", false).AsString());
          proc.verAplic = LerTagRetorno(resposta, tcStr, "verAplic", false).AsString();
          proc.chNFe = LerTagRetorno(resposta, tcStr, "chNFe", false).AsString();
          proc.dhRecbto = LerTagRetorno(resposta, tcDatHor, "dhRecbto", false).AsDateTime();
          proc.nProt = LerTagRetorno(resposta, tcStr, "nProt", false).AsString();
          proc.digVal = LerTagRetorno(resposta, tcStr, "digVal", false).AsString();
          proc.cStat = InteiroObrigatorio(LerTagRetorno(resposta, tcStr, "cStat", false).AsString());
          proc.xMotivo = DecodificarTag(LerTagRetorno(resposta, tcEsp, "xMotivo", false));
          // Has to follow the protocol assignments and precede the save, so that the XML is
          // generated again from the completed note.
          nota.GerarXML();
          // The same name that Enviar waits for and CaminhoPelaChave builds, so the recovered note
          // is found like any other.
          notas.GravarXML(Em(pasta, chave + "-procNFe.xml"));
        }
        return true;
      }
      if (Existe(erro)) {
        r.Mensage = "Erro ao Consultar NFe\r" + DecodificarResposta(LerArquivo(erro));
        return true;
      }
      return false;
    });
    if (!decidiu) r.Mensage = "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido.";
  });
  return r;
}

TReturnBoolean TEmissorUniNFe::ConsultaServico() {
  TReturnBoolean r;
  r.Clear();
  const TEmpresa& empresa = DadosEmpresa;
  ExecutarEtapa(1, [&] {
    std::string carimbo = DataHoraCompacta(Now());
    // No note is involved, so the time of the request names the files. The T goes after the eight
    // date digits: "20240305143000" becomes "20240305T143000".
    carimbo.insert(8, "T");
    const std::string resposta = Em(empresa.Retorno, carimbo + "-sta.xml");
    const std::string erro = Em(empresa.Retorno, carimbo + "-sta.err");
    Apagar({erro, resposta});
    GravarArquivo(Em(empresa.Enviar, carimbo + "-ped-sta.xml"),
                  TextoPedido({kDeclaracao, std::string("<consStatServ versao=\"4.00\" xmlns=\"") + kNS + "\">",
                               "  <tpAmb>" + std::to_string(empresa.Ambiente) + "</tpAmb>",
                               "  <cUF>" + ConteudoXML(Esquerda(empresa.CodCidade, 2), false) + "</cUF>",
                               "  <tpEmis>1</tpEmis>", "  <xServ>STATUS</xServ>", "</consStatServ>"}));
    const bool decidiu = Sondar(kVerificacoes, kIntervaloMs, [&] {
      if (Existe(resposta)) {
        // Compared as text, so an empty or non-numeric status means false and does not raise as
        // InteiroObrigatorio would.
        r.Value = Trim(LerTagRetorno(resposta, tcStr, "cStat", false).AsString()) == "107";
        r.HasError = !r.Value;
        r.Mensage = DecodificarTag(LerTagRetorno(resposta, tcEsp, "xMotivo", false));
        return true;
      }
      if (Existe(erro)) {
        r.Mensage = "Erro ao Consultar Serviço\r" + DecodificarResposta(LerArquivo(erro));
        return true;
      }
      return false;
    });
    if (!decidiu) r.Mensage = "ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido.";
  });
  return r;
}

// Writes nothing, ignores the path and reports success.
bool TEmissorUniNFe::GravarXML(const std::string&) { return true; }

// As with GravarXML, no file is written and the caller is told it worked.
bool TEmissorUniNFe::GravarEvento(TfscTpEvento, const std::string&) { return true; }

// Only builds the path; whether the file exists is left to the caller.
TReturnString TEmissorUniNFe::CaminhoPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string& numCCe) {
  TReturnString r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  // The substr and stoi calls below rely on this check, as they need digits at fixed places in the
  // key.
  if (!ChaveDeArquivoValida(chave)) {
    r.Mensage = "A chave deve conter 44 caracteres";
    return r;
  }
  // The month the key names, whatever the date format of the machine.
  TDateTime mes = 0;
  // In a key starting "352403", the characters after the state code are year 24 and month 03,
  // giving 1 March 2024. A month that is no valid date, such as 13, falls back to the current
  // date.
  if (!TryEncodeDate(2000 + std::stoi(chave.substr(2, 2)), std::stoi(chave.substr(4, 2)), 1, mes)) mes = Date();
  // Any type other than txNFe and txCancelamento is treated as a correction letter, and only there
  // does numCCe matter: "3" becomes "03".
  const std::string nome = TipoXML == txNFe ? chave + "-procNFe.xml"
                           : TipoXML == txCancelamento
                               ? chave + "_110111_01-procEventoNFe.xml"
                               : chave + "_" + CompletarEsquerda(numCCe, "0", 2) + "-procEventoNFe.xml";
  r.Value = Em(Em(DadosEmpresa.Enviadas, SubPasta(mes)), nome);
  r.HasError = false;
  return r;
}

// Returns month folders, each ending in "/", and not the XML files themselves.
TReturnList<std::string> TEmissorUniNFe::GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) {
  TReturnList<std::string> r;
  r.Clear();
  // The unique_ptr holds the list while the folders are checked, so an exception in the loop does
  // not leak it.
  auto lista = std::make_unique<std::vector<std::string>>();
  ParaCadaMes(aInicio, aFim, [&](TDateTime mes) {
    const std::string pasta = Em(DadosEmpresa.Enviadas, SubPasta(mes)) + "/";
    if (fs::is_directory(pasta)) lista->push_back(pasta);
  });
  // Must come before release, which leaves lista null. A period without a single existing folder
  // is reported as an error, still with an empty list.
  r.HasError = lista->empty();
  // Ownership of the list passes to the result here.
  r.Value = lista.release();
  return r;
}

}  // namespace nfe
