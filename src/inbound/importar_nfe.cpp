/*
 * Imports notes from an NF-e text file: the lines are cut into one block per note, each block is
 * parsed into a note object, and that note is copied into the movement record of fMoviBlo and
 * saved. A file is all or nothing: a note that throws takes the savepoint back, while one stored
 * earlier is only reported. GravarNota and the Obter methods fill the same record, so it has to be
 * cleared before each note. A missing nature, AIDF or product is created on the way, and this code
 * itself issues no commit.
 */
#include "inbound/importar_nfe.h"

#include <filesystem>
#include <utility>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "dfe/text_number.h"
#include "entities/aidfs_blo.h"
#include "entities/cfop_blo.h"
#include "entities/movimentacao_blo.h"
#include "entities/ublo_nat_op.h"
#include "entities/ublo_pessoas.h"
#include "entities/ublo_produtos.h"
#include "entities/unidades_medida.h"
#include "inbound/obter_pessoa.h"
#include "inbound/txt_reader.h"
#include "nfe/model/nfe_document.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/db/query.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace inbound {

// Once ImportarNotaTxt returns, Importada false means the note was stored earlier; other failures
// leave as exceptions.
struct TImportarNFe::TResultadoNota {
  bool Lida = false;
  bool Importada = false;
  std::string Numero;
  std::string Texto;  // "(ID: id)" or the reason it was not stored
};

namespace {

const char* const kTituloProgresso = "Importação de NFe em formato TXT";

// Lets the conversion error out, unlike NumeroOu. It is used on codes that come from the
// enum-to-text functions, while free text from the file goes through NumeroOu.
int Numero(const std::string& codigo) { return Variant(codigo).AsInteger(); }

// A whole number, or the fallback when the text is not one.
int NumeroOu(const std::string& texto, int padrao) {
  try {
    return Variant(texto).AsInteger();
  } catch (const EConvertError&) {
    return padrao;
  }
}

// Only the argument is raised to upper case, so "kg" finds "KG" as long as the table's codes are
// in upper case.
bool UnidadeConhecida(const std::string& un) {
  const std::string maiuscula = UpperCase(un);
  for (const TUnidadeMedida& u : UnidadesMedida())
    if (maiuscula == u.Codigo) return true;
  return false;
}

// A chunk of lines that are header lines or blank only is no note.
bool SoCabecalho(const std::vector<std::string>& linhas) {
  for (const std::string& linha : linhas)
    if (!Trim(linha).empty() && linha.find("NOTAFISCAL") == std::string::npos &&
        linha.find("NOTA FISCAL") == std::string::npos)
      return false;
  return true;
}

// Ties the progress display to a scope, so that it is closed on the error path too.
class TProgresso {
 public:
  TProgresso(int maximo) { MostrarProgresso(kTituloProgresso, "", "", maximo); }
  ~TProgresso() { FecharProgresso(); }
  TProgresso(const TProgresso&) = delete;
  TProgresso& operator=(const TProgresso&) = delete;
};

}  // namespace

// The connection is not owned. One movement object serves all notes of a file.
TImportarNFe::TImportarNFe(db::TConnection* aConector)
    : fConector(aConector), fMoviBlo(std::make_unique<TMovimentacaoBlo>(aConector)) {}

TImportarNFe::~TImportarNFe() = default;

void TImportarNFe::Clear() { fMoviBlo->Clear(); }

// The early returns set at most a text and rely on Clear for HasError; only the end of the method
// declares success.
TReturnBoolean TImportarNFe::Importar(const std::string& arquivo) {
  TReturnBoolean result;
  result.Clear();
  namespace fs = std::filesystem;
  std::error_code erro;
  // With the error_code a path that cannot be examined counts as not found and does not throw.
  if (!fs::is_regular_file(arquivo, erro)) {
    result.Mensage = "Arquivo não encontrado";
    return result;
  }
  // Any other extension ends without a message; ".txt" and ".TXT" are both accepted.
  if (UpperCase(fs::path(arquivo).extension().string()) != ".TXT") return result;

  std::vector<std::string> linhas;
  try {
    linhas = LinhasArquivoTxt(arquivo);
  } catch (const std::exception& e) {
    result.Mensage = e.what();
    return result;
  }
  if (linhas.empty()) {
    result.Mensage = "Arquivo vazio";
    return result;
  }
  // The file's line number of linhas[0].
  size_t primeiraLinha = 1;
  // The file's own header line is dropped, as each block gets one of its own. primeiraLinha
  // becomes 2, so that messages still give the line numbers seen in the file.
  if (linhas[0].find("NOTA FISCAL") != std::string::npos) {
    linhas.erase(linhas.begin());
    ++primeiraLinha;
  }

  // One file is one decision: a note that fails takes back every note of the file written before it.
  const std::string pontoArquivo = fConector->Savepoint();
  // The maximum is the number of lines, matching the one advance per line in the loop below.
  TProgresso progresso(static_cast<int>(linhas.size()));
  std::string mensagem = "Notas importadas:";
  int posicao = 0;
  try {
    // The counter moves only in the inner loop. A block runs up to the next line that starts with
    // "A|", so lines A, B, A, C give two blocks of two lines.
    for (size_t i = 0; i < linhas.size();) {
      const size_t inicio = i;
      // The reader receives every block as if it were a file with one note. This extra line at
      // index 0 is why ImportarNotaTxt subtracts 1 when it works out line numbers.
      std::vector<std::string> nota{"NOTA FISCAL|1|"};
      do {
        // Taking the line before testing guarantees progress even if the first one does not start
        // with "A|". The moved-from strings are not read again, as the test looks only at the next
        // index.
        nota.push_back(std::move(linhas[i++]));
        AvancarProgresso(0);
      } while (i < linhas.size() && !linhas[i].starts_with("A|"));
      // Skipped before posicao is raised, so that the numbering in messages counts real notes
      // only.
      if (SoCabecalho({nota.begin() + 1, nota.end()})) continue;
      ++posicao;

      const TResultadoNota r = ImportarNotaTxt(std::move(nota), posicao, primeiraLinha + inicio);
      if (r.Importada)
        mensagem += "\rNota " + r.Numero + " " + r.Texto;
      else
        mensagem += "\rNota " + r.Numero + ": " + r.Texto;
    }
  } catch (const std::exception& e) {
    // Takes back all that was written since the savepoint, including natures and products created
    // for notes that had gone well.
    fConector->RollbackToSavepoint(pontoArquivo);
    fConector->ReleaseSavepoint(pontoArquivo);
    result.Mensage = std::string("Nenhuma nota do arquivo foi importada.\r") + e.what();
    return result;
  }
  // Gives up the savepoint but keeps the writes, which remain part of the transaction that was
  // open before.
  fConector->ReleaseSavepoint(pontoArquivo);
  result.HasError = false;
  result.Mensage = mensagem;
  result.Value = true;
  return result;
}

// Also finds a note repeated within the same file, because the first copy has been written by the
// time the second is tested.
bool TImportarNFe::JaImportada(const nfe::TNFe& nota) {
  // The id may carry the "NFe" prefix, so only its digits are compared; GravarNota stores the key
  // in the same form.
  const std::string chave = SomenteNumeros(nota.infNFe.ID);
  if (!chave.empty()) {
    db::TQuery q(*fConector, "SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = :chaveNFe");
    q.ParamByName("chaveNFe") = Variant(chave);
    q.Open();
    return q.Field(0).AsInteger() > 0;
  }
  // A note without a key gets a new one when written, so it is the same note when its emitter, series and number
  // are: the emitter is the company for an own note and, for another emitter's, the movement holds the recipient
  // as its party.
  const bool propria = RemoverCaracteresEspeciais(nota.Emit.CNPJCPF) == RemoverCaracteresEspeciais(DadosEmpresa.CNPJ);
  // For an own note, number and series are enough. For another emitter's note the recipient's
  // document has to match too, as digits only. The series is compared as the same plain text that
  // GravarNota stores.
  db::TQuery q(*fConector,
               "SELECT COUNT(*) FROM movimentacao WHERE tpNota = 'NFe' "
               "AND numNF = :numNF AND serie = :serie AND docProprio = :docProprio "
               "AND (docProprio = 'S' OR cpfCnpj = :cpfCnpj)");
  q.ParamByName("numNF") = Variant(int32_t{nota.Ide.nNF});
  q.ParamByName("serie") = Variant(std::to_string(nota.Ide.serie));
  q.ParamByName("docProprio") = Variant(propria ? "S" : "N");
  q.ParamByName("cpfCnpj") = Variant(ApenasDigitos(nota.Dest.CNPJCPF));
  q.Open();
  return q.Field(0).AsInteger() > 0;
}

// Returns only for a note that was stored or had been stored before; everything else throws, which
// makes Importar take back the file.
TImportarNFe::TResultadoNota TImportarNFe::ImportarNotaTxt(std::vector<std::string> linhas, int posicao,
                                                           size_t linhaInicial) {
  TResultadoNota resultado;
  // A new component for each note, so nothing read from one block can show up in the next. The
  // nota reference lives only as long as it does.
  nfe::TDAZoNFe componente;
  nfe::TNFe& nota = componente.NotasFiscais().Add().NFe();
  TNFeRTXT leitor(nota);
  leitor.ConteudoArquivo = std::move(linhas);
  // ConteudoArquivo[k] is the file's line linhaInicial + k - 1 (the first entry is the header put before it).
  const std::string local = "Nota " + std::to_string(posicao) + ", linha ";
  try {
    // A plain false comes without a record position, so the message points to the first line of
    // the note.
    if (!leitor.LerTxt()) throw Exception(local + std::to_string(linhaInicial) + ": a nota não pôde ser lida");
  } catch (const Exception& e) {
    // The exception thrown just above lands in this handler as well; the prefix shows that it
    // already has its place, and it goes on unchanged instead of being prefixed twice.
    if (std::string(e.what()).starts_with(local)) throw;
    throw Exception(local + std::to_string(linhaInicial + leitor.RegistroAtual - 1) + ": " + e.what());
  } catch (const std::exception& e) {
    throw Exception(local + std::to_string(linhaInicial + leitor.RegistroAtual - 1) + ": " + e.what());
  }
  resultado.Lida = true;
  // Set before the duplicate test, so that the report can name a note that is passed over.
  resultado.Numero = std::to_string(nota.Ide.nNF);
  if (JaImportada(nota)) {
    resultado.Texto = "já importada";
    return resultado;
  }
  // Errors in saving belong to no single line, so they name the note by number and series and give
  // the line where it starts.
  const std::string identificacao = "Nota " + std::to_string(nota.Ide.nNF) + ", série " +
                                    std::to_string(nota.Ide.serie) + ", linha " + std::to_string(linhaInicial) + ": ";
  try {
    GravarNota(nota, resultado);
  } catch (const std::exception& e) {
    throw Exception(identificacao + e.what());
  }
  // GravarNota returns a refusal as text. It is turned into an exception here, because only an
  // exception makes Importar roll back.
  if (!resultado.Importada) throw Exception(identificacao + resultado.Texto);
  return resultado;
}

// The nature has to be settled before the items, since each item's CFOP is linked to m.IdNatOp.
void TImportarNFe::GravarNota(const nfe::TNFe& nota, TResultadoNota& resultado) {
  // Without this the items and references of the note before would stay in the record. m refers to
  // the same record that the Obter methods fill.
  fMoviBlo->Clear();
  TMovimentacao& m = fMoviBlo->Registro();
  const nfe::TIde& ide = nota.Ide;

  m.IdNatOp = ObterNaturezaOperacao(nota);
  ObterAidf(nota);
  ObterPessoa(nota);
  // Freight mode and vehicle data are set in there too, so without a carrier's document they keep
  // the values Clear gave them.
  if (!nota.Transp.Transporta.CNPJCPF.empty()) ObterTransportador(nota);

  m.StMov = "M";
  fMoviBlo->SetTipo(tnNFe);
  fMoviBlo->SetModo(ide.tpNF == tnSaida ? mmSaida : mmEntrada);
  m.DtMovimentacao = DateOf(ide.dSaiEnt);
  m.DtEmissao = DateOf(ide.dEmi);
  // From 3.10 the times travel inside dhSaiEnt and dhEmi, and hSaiEnt stays empty.
  m.HrMovimentacao = ide.hSaiEnt != 0 ? TimeOf(ide.hSaiEnt) : TimeOf(ide.dSaiEnt);
  m.HrEmissao = ide.hSaiEnt != 0 ? TimeOf(ide.hSaiEnt) : TimeOf(ide.dEmi);
  m.TpEmissao = TipoEmissaoParaStr(ide.tpEmis);
  m.NumNf = ide.nNF;
  m.Serie = std::to_string(ide.serie);
  m.DocProprio = RemoverCaracteresEspeciais(nota.Emit.CNPJCPF) == RemoverCaracteresEspeciais(DadosEmpresa.CNPJ)
                     ? "S"
                     : "N";
  m.FinNfe = Numero(nfe::FinalidadeNFeParaStr(ide.finNFe));
  m.ChaveNfe = SomenteNumeros(nota.infNFe.ID);

  // Only the first volume group is taken over.
  if (nota.Transp.Vol.Count() > 0) {
    const nfe::TVolCollectionItem& v = *nota.Transp.Vol.Items(0);
    m.QtdeVolumes = v.qVol;
    m.EspecieVolumes = v.esp;
    m.MarcaVolumes = v.marca;
    m.NumeracaoVolumes = v.nVol;
    m.PesoLiquido = v.pesoL;
    m.PesoBruto = v.pesoB;
  }

  for (int i = 0; i < ide.NFref.Count(); ++i) {
    const nfe::TNFrefCollectionItem& ref = *ide.NFref.Items(i);
    auto doc = std::make_unique<TNotasReferenciadas>();
    // The kind is decided in this order: an NF-e key, then a printer model, then an NF number. If
    // none applies, Tipo keeps its initial value.
    if (!ref.refNFe.empty()) {
      doc->Tipo = nfrNFe;
    } else if (ref.RefECF.modelo != ECFModRefVazio) {
      doc->Tipo = nfrCupom;
    } else if (ref.RefNF.nNF > 0) {
      doc->Tipo = nfrNF;
    }
    // The RefNF fields are copied for every kind; for a reference by key they simply carry what
    // the note left in them.
    doc->CUF = ref.RefNF.cUF;
    doc->CNPJ = ref.RefNF.CNPJ;
    doc->Serie = ref.RefNF.serie;
    doc->NNF = ref.RefNF.nNF;
    doc->RefNFe = ref.refNFe;
    // Only a fiscal-printer receipt takes the printer model's ordinal; an NF reference keeps its own model.
    doc->Modelo = doc->Tipo == nfrCupom ? static_cast<int>(ref.RefECF.modelo) : ref.RefNF.modelo;
    // Text that is not a number gives printer 1 and counter 0 instead of failing the file.
    doc->NECF = NumeroOu(ref.RefECF.nECF, 1);
    doc->NCOO = NumeroOu(ref.RefECF.nCOO, 0);
    // The list takes the object over; until then the unique_ptr frees it if an assignment throws.
    m.LstNFRef()->Add(doc.release());
  }

  for (int i = 0; i < nota.Det.Count(); ++i) {
    const nfe::TDetCollectionItem& det = *nota.Det.Items(i);
    const nfe::TProd& p = det.Prod;
    const nfe::TImposto& imp = det.Imposto;
    // Runs for each item, so every CFOP of the note ends up linked to this nature, whatever it was
    // linked to before.
    VincularCfopNaturezaOperacao(m.IdNatOp, p.CFOP);
    auto item = std::make_unique<TItemMovimentacaoDto>();
    item->IdItem = i;
    // May insert the product first, so that the item refers to one that exists.
    item->IdProduto = ObterProduto(nota, i);
    item->Nome = p.xProd;
    item->CodCfop = p.CFOP;
    // Unit, quantity and price are the taxable trio and have to stay together. For one box sold as
    // 12 taxable units, the item holds 12 and the price of a single unit.
    item->Un = p.uTrib;
    item->Qtde = p.qTrib;
    item->ValUn = Currency::FromDouble(p.vUnTrib);
    item->Subtotal = p.vProd;
    item->ValFrete = p.vFrete;
    item->ValSeguro = p.vSeg;
    item->ValDesconto = p.vDesc;
    item->ValOutrasDespesas = p.vOutro;
    // The import declaration belongs to the movement, while the note gives it per item: with
    // several items carrying one, the last overwrites the others. Only the first declaration and
    // its first addition are read.
    if (p.DI.Count() > 0) {
      const nfe::TDICollectionItem& di = *p.DI.Items(0);
      m.nDI = di.nDi;
      m.dDI = di.dDi;
      m.xLocDesemb = di.xLocDesemb;
      m.UFDesemb = di.UFDesemb;
      m.dDesemb = di.dDesemb;
      m.tpViaTransp = TipoViaTranspParaStr(di.tpViaTransp);
      m.vAFRMM = di.vAFRMM;
      m.tpIntermedio = TipoIntermedioParaStr(di.tpIntermedio);
      if (di.adi.Count() > 0) {
        item->nAdicao = di.adi.Items(0)->nAdicao;
        item->nSeqAdic = di.adi.Items(0)->nSeqAdi;
        item->cFabricante = di.adi.Items(0)->cFabricante;
      }
    }
    // A filled chassis number is the sign that the item is a vehicle; otherwise these fields are
    // not touched.
    if (!p.veicProd.chassi.empty()) {
      const nfe::TveicProd& v = p.veicProd;
      item->VeicTpOperacao = Numero(nfe::TipoOperacaoParaStr(v.tpOP));
      item->VeicChassi = v.chassi;
      item->VeicCodCor = v.cCor;
      item->VeicDesccor = v.xCor;
      item->VeicNumSerie = v.nSerie;
      item->VeicNumMotor = v.nMotor;
      item->VeicTpPintura = v.tpPint;
      // Power, displacement and the like are text in the note; whatever is no whole number becomes
      // the fallback, which is 0 except for the fuel type.
      item->VeicPotencia = NumeroOu(v.pot, 0);
      item->VeicCilindrada = NumeroOu(v.Cilin, 0);
      item->VeicCmt = Currency(NumeroOu(v.CMT, 0));
      item->VeicDistEntreEixos = Currency(NumeroOu(v.dist, 0));
      item->VeicCodMarcaModelo = NumeroOu(v.cMod, 0);
      item->VeicCorDenatran = NumeroOu(v.cCorDENATRAN, 0);
      item->VeicTpCombustivel = NumeroOu(v.tpComb, 2);
      item->VeicAnoModelo = v.anoMod;
      item->VeicAnoFabricacao = v.anoFab;
      item->VeicTpVeiculo = v.tpVeic;
      item->VeicEspecieVeiculo = v.espVeic;
      item->VeicLotacao = v.lota;
    }
    const nfe::TICMS& icms = imp.ICMS;
    // With a CSOSN, the credit rate and credit amount take the place of the ICMS rate and amount.
    if (icms.CSOSN != csosnVazio) {
      item->CstIcms = CompletarEsquerda(CSOSNIcmsParaStr(icms.CSOSN), "0", 3);
      item->PIcms = icms.pCredSN;
      item->VIcms = icms.vCredICMSSN;
    } else {
      // The zero in front is padding, not the origin: origin 1 with CST 60 is stored as "060" here
      // and as 1 in Orig.
      item->CstIcms = CompletarEsquerda(CSTIcmsParaStr(icms.CST), "0", 3);
      item->PIcms = icms.pICMS;
      item->VIcms = icms.vICMS;
    }
    item->Orig = Numero(OrigemMercadoriaParaStr(icms.orig));
    item->PRedicms = icms.pRedBC;
    item->BcIcms = icms.vBC;
    item->PAgrIcmsSt = icms.pMVAST;
    item->PRedicmsSt = icms.pRedBCST;
    item->BcIcmsSt = icms.vBCST;
    item->PIcmsSt = icms.pICMSST;
    item->VIcmsSt = icms.vICMSST;
    item->PFCPUFDest = imp.ICMSUFDest.pFCPUFDest;
    item->PICMSUFDest = imp.ICMSUFDest.pICMSUFDest;
    item->CstIpi = CompletarEsquerda(CstIpiParaStr(imp.IPI.CST), "0", 2);
    item->BcIpi = imp.IPI.vBC;
    item->PIpi = imp.IPI.pIPI;
    item->VIpi = imp.IPI.vIPI;
    item->bcII = imp.II.vBc;
    item->vDespAdu = imp.II.vDespAdu;
    item->vII = imp.II.vII;
    item->vIOF = imp.II.vIOF;
    item->CstPis = CompletarEsquerda(CstPisParaStr(imp.PIS.CST), "0", 2);
    item->BcPis = imp.PIS.vBC;
    item->PPis = imp.PIS.pPIS;
    item->VPis = imp.PIS.vPIS;
    item->CstCofins = CompletarEsquerda(CstCofinsParaStr(imp.COFINS.CST), "0", 2);
    item->BcCofins = imp.COFINS.vBC;
    item->PCofins = imp.COFINS.pCOFINS;
    item->VCofins = imp.COFINS.vCOFINS;
    item->InfAdicionais = det.infAdProd;
    // Ownership passes to the item list of the movement.
    m.Itens()->Add(item.release());
  }

  // The totals are those the note declares; they are not added up from the items just copied.
  const nfe::TICMSTot& t = nota.Total.ICMSTot;
  m.TotalBruto = t.vProd;
  m.ValDesconto = t.vDesc;
  m.ValOutrasDespesas = t.vOutro;
  m.ValFrete = t.vFrete;
  m.ValSeguro = t.vSeg;
  m.BcIcms = t.vBC;
  m.ValIcms = t.vICMS;
  m.BcIcmsSt = t.vBCST;
  m.ValIcmsSt = t.vST;
  m.ValPis = t.vPIS;
  m.ValCofins = t.vCOFINS;
  m.ValIpi = t.vIPI;
  m.ValII = t.vII;
  m.TotalLiquido = t.vNF;

  TReturnBoolean gravacao;
  fMoviBlo->Gravar(gravacao);
  // A refusal is handed back as text, with Importada still false, and the caller decides what it
  // means for the file.
  if (gravacao.HasError) {
    resultado.Texto = gravacao.Mensage;
    return;
  }
  resultado.Importada = true;
  // Number and id are read from the record after saving, because the id of a new movement is known
  // only then.
  resultado.Numero = std::to_string(m.NumNf);
  resultado.Texto = "(ID: " + std::to_string(m.IdMovimentacao) + ")";
}

// Searches by the note's natOp text and creates the nature if there is none, so two spellings of a
// description can lead to two natures.
int32_t TImportarNFe::ObterNaturezaOperacao(const nfe::TNFe& nota) {
  ublo_nat_op::TNatOpBlo blo(*fConector);
  // The record is owned here while blo works on it, so both have to live until the new id has been
  // read.
  std::unique_ptr<udto_nat_op::TNatOpDto> registro(blo.Registro());
  const udto_nat_op::TNatOpDto* achada = blo.SelectByDescricao(nota.Ide.natOp);
  if (achada && achada->IdNatOp > 0) return achada->IdNatOp;
  blo.Clear();
  registro->Descricao = nota.Ide.natOp;
  registro->AlteraProduto = 'S';
  registro->Tipo = nota.Ide.tpNF == tnSaida ? 'S' : 'E';
  blo.Gravar();
  return registro->IdNatOp;
}

void TImportarNFe::ObterAidf(const nfe::TNFe& nota) {
  TAidfsBlo blo(*fConector);
  std::unique_ptr<TAidfDto> achada = blo.SelectByAidf("NFe");
  // Points either to the record found or to the new one inside blo; both last until the end of the
  // method, where the values are copied.
  const TAidfDto* aidf = achada.get();
  if (!aidf) {
    TAidfDto& nova = blo.Registro();
    nova.Clear();
    nova.Aidf = "NFE";
    nova.Especie = "NFE";
    nova.NumInicial = 1;
    nova.NumFinal = 999999;
    const TDateTime hoje = Date();
    // The validity runs over whole years: created in 2024, it goes from 1 January 2024 to the last
    // millisecond of 31 December 2034, as 120 months are ten years.
    nova.DtInicio = EncodeDate(DecodeDate(hoje).year, 1, 1);
    nova.DtFim = EncodeDate(DecodeDate(IncMonth(hoje, 120)).year, 12, 31) + EncodeTime(23, 59, 59, 999);
    nova.Serie = std::to_string(nota.Ide.serie);
    // The new range starts out with this note's number as its last one used.
    nova.UltimoNumero = nota.Ide.nNF;
    blo.Gravar();
    aidf = &nova;
  }
  TMovimentacao& m = fMoviBlo->Registro();
  m.IdAidf = aidf->IdAidf;
  m.Especie = aidf->Especie;
  m.Aidf = aidf->Aidf;
}

void TImportarNFe::ObterPessoa(const nfe::TNFe& nota) {
  // The namespace is needed, since the plain name would find this method itself. The call has to
  // come first: the select below relies on the recipient being registered.
  inbound::ObterPessoa(*fConector, nota);
  ublo_pessoas::TPessoasBlo blo(*fConector);
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  const TPessoaDto& p = *blo.SelectByCpfCnpj(ApenasDigitos(nota.Dest.CNPJCPF));
  TMovimentacao& m = fMoviBlo->Registro();
  // The party's data is copied into the movement from the register and not from the note, so the
  // register's version prevails where they differ.
  m.IdPessoa = p.Idpessoa();
  m.CpfCnpj = p.Cpfcnpj;
  m.Rgie = p.Rgie;
  m.NomePessoa = p.Razaosocial;
  m.Codcidade = p.Codcidade;
  m.Cidade = p.Cidade;
  m.CodPais = p.Codpais;
  m.Uf = p.Uf;
  m.Bairro = p.Bairro;
  m.Logradouro = p.Logradouro;
  m.Numero = p.Numero;
  m.Complemento = p.Complemento;
  m.Cep = p.Cep;
  m.Telefone = p.Tel;
  m.Emial = p.Email;
}

// Only the id comes from the register; address, city and vehicle are taken from this note, so they
// may differ from one movement to the next.
void TImportarNFe::ObterTransportador(const nfe::TNFe& nota) {
  const nfe::TTransp& transp = nota.Transp;
  const nfe::TTransporta& t = transp.Transporta;
  const int32_t id = inbound::ObterTransportador(*fConector, nota);
  TMovimentacao& m = fMoviBlo->Registro();
  m.IdTransportador = id;
  m.ModFrete = Numero(nfe::ModalidadeFreteParaStr(transp.modFrete));
  m.EnderecoTransp = t.xEnder;
  m.CidadeTransp = t.xMun;
  m.UfTransp = t.UF;
  m.PlacaveicTransp = transp.veicTransp.placa;
  m.UfVeicTrans = transp.veicTransp.UF;
  m.RNTC = transp.veicTransp.RNTC;
}

int64_t TImportarNFe::ObterProduto(const nfe::TNFe& nota, int indice) {
  const nfe::TDetCollectionItem& det = *nota.Det.Items(indice);
  const nfe::TProd& p = det.Prod;
  const nfe::TImposto& imp = det.Imposto;
  // The item's code, read as a number, is the product id itself; no table of supplier codes stands
  // between them.
  const int64_t id = Variant(p.cProd).AsInt64();
  ublo_produtos::TProdutosBlo blo(*fConector);
  std::unique_ptr<TProdutoDto> registro(blo.Registro());
  // An existing product is left as it is: name, price and taxes of the note do not update it.
  if (blo.SelectById(id)) return id;

  // A new product goes into the group with the lowest id. COALESCE turns the null of an empty
  // table into 0.
  db::TQuery grupo(*fConector, "SELECT COALESCE(MIN(idgrupoProduto), 0) FROM grupo_produtos");
  grupo.Open();
  TProdutoDto& r = *registro;
  r.Clear();
  // The id is given and not generated, so that the same code in a later item finds this product.
  r.ID = id;
  r.idgrupoProduto = grupo.Field(0).AsInteger();
  r.status = 'A';
  r.Manufatura = 'T';
  r.IAT = 'A';
  r.cargaBalanca = "N";
  r.automatico = 'N';
  r.ncm = p.NCM;
  r.cest = p.CEST;
  r.nome = p.xProd;
  r.dtCadastro = r.dtAtualizacao = Date();
  // A unit missing from the table is replaced by "UN"; a known one is kept in the note's own
  // spelling.
  r.un = UnidadeConhecida(p.uCom) ? p.uCom : "UN";
  r.valVenda = Currency::FromDouble(p.vUnCom);
  const std::string cstIcms = CSTIcmsParaStr(imp.ICMS.CST);
  // The direction selects which set of tax columns is filled, those for sales or those for
  // entries. The other set keeps the values from Clear.
  if (nota.Ide.tpNF == tnSaida) {
    r.cstICMS = cstIcms;
    r.PercentRedICMS = imp.ICMS.pRedBC;
    r.PercentICMS = imp.ICMS.pICMS;
    r.PercentAgrICMSST = imp.ICMS.pMVAST;
    r.PercentRedICMSST = imp.ICMS.pRedBCST;
    r.PercentICMSST = imp.ICMS.pICMSST;
    r.cstIPI = CstIpiParaStr(imp.IPI.CST);
    r.PercentIPI = imp.IPI.pIPI;
    r.cstPIS = CstPisParaStr(imp.PIS.CST);
    r.PercentPIS = imp.PIS.pPIS;
    r.cstCOFINS = CstCofinsParaStr(imp.COFINS.CST);
    r.PercentCOFINS = imp.COFINS.pCOFINS;
  } else {
    r.cstICMSEnt = cstIcms;
    r.pRedICMSEnt = imp.ICMS.pRedBC;
    r.pICMSEnt = imp.ICMS.pICMS;
    r.pAgrICMSSTEnt = imp.ICMS.pMVAST;
    r.pRedICMSSTEnt = imp.ICMS.pRedBCST;
    r.pICMSSTEnt = imp.ICMS.pICMSST;
    r.cstIPIEnt = CstIpiParaStr(imp.IPI.CST);
    r.pIPIEnt = imp.IPI.pIPI;
    r.cstPISEnt = CstPisParaStr(imp.PIS.CST);
    r.pPISEnt = imp.PIS.pPIS;
    r.cstCOFINSEnt = CstCofinsParaStr(imp.COFINS.CST);
    r.pCOFINSEnt = imp.COFINS.pCOFINS;
  }
  blo.Gravar(true);
  return id;
}

// A CFOP that is not in the table matches no row and changes nothing. A known one is overwritten
// without a test, so the note imported last decides its nature.
void TImportarNFe::VincularCfopNaturezaOperacao(int32_t idNatOp, const std::string& codCfop) {
  db::TQuery q(*fConector,
               "UPDATE cfops\n"
               "SET idNatOp = :idNatOp\n"
               "WHERE codCfop = :codCfop");
  q.ParamByName("idNatOp") = Variant(idNatOp);
  q.ParamByName("codCfop") = Variant(codCfop);
  q.ExecSQL();
}

// Turns exceptions raised outside the inner try of Importar, such as a failing savepoint, into a
// result with a text, so the caller has one way of learning about errors.
TReturnBoolean ImportarArquivoTxt(db::TConnection& conector, const std::string& arquivo) {
  try {
    return TImportarNFe(&conector).Importar(arquivo);
  } catch (const std::exception& e) {
    TReturnBoolean r;
    r.Clear();
    r.Mensage = e.what();
    return r;
  }
}

}  // namespace inbound
