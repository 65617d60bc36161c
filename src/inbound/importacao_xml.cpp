/*
 * Loads received NF-e XML files into an NF-e component, decides file by file which ones are
 * listed, and writes the chosen ones to movimentacao, itens and notas_referenciadas. A load goes
 * from reading through the key, duplicate and party tests to the inbound check and the optional
 * SEFAZ consultation. The component's notes, fRessalvas and fSemConfirmacao share one index, so a
 * note turned down after it was added has to leave the component again. Importar registers
 * suppliers and completes links before it writes, since GravarNota throws on an item without a
 * link, and each note then gets its own savepoint and commit.
 */
#include "inbound/importacao_xml.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/file_routines.h"
#include "emission/emissor_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "entities/cfop_blo.h"
#include "entities/registro_colunas.h"
#include "entities/ublo_nat_op.h"
#include "inbound/obter_pessoa.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "dfe/fsc_conversao_icms.h"
#include "dfe/fsc_conversao_taxes.h"
#include "persistence/blo.h"
#include "platform/crypto/certificate_chain.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace inbound {

namespace fs = std::filesystem;

// The connection is held by reference and must outlive this object. The CNPJ is reduced to digits
// once, because later comparisons put it against ApenasDigitos of a note's document, so a masked
// and an unmasked CNPJ count as equal.
TImportacaoXML::TImportacaoXML(db::TConnection& conector, std::string cnpjEmpresa)
    : fConector(conector), fCNPJEmpresa(ApenasDigitos(cnpjEmpresa)), fDAZoNFe(std::make_unique<nfe::TDAZoNFe>()) {
  // The signature check works on the certificate each note carries, with the OpenSSL and libxml2 back-ends.
  PrepararVerificacao(*fDAZoNFe, fConector);
}

// Defined here because the header only forward-declares crypto::TTrustedCertificates, and
// destroying the unique_ptr needs the complete type.
TImportacaoXML::~TImportacaoXML() = default;

// Notes and marks are emptied together to keep their indexes in step. The trusted certificates
// stay, so AvisoCadeia still answers for the last reading.
void TImportacaoXML::Limpar() {
  fDAZoNFe->NotasFiscais().Clear();
  fRessalvas.clear();
  fSemConfirmacao.clear();
}

// CarregarArquivo dereferences fConfiaveis without a null test, so both public loads call this
// first.
void TImportacaoXML::LerConfiaveis() {
  fConfiaveis = std::make_unique<crypto::TTrustedCertificates>(PastaConfiaveis(fConector));
}

// Gives "" before the first load. Line breaks are put only between entries: a folder with no
// usable certificate and two refused files gives the general warning plus two lines, with no
// leading break.
std::string TImportacaoXML::AvisoCadeia() const {
  if (!fConfiaveis) return "";
  std::string aviso = fConfiaveis->Count() == 0 ? AvisoCadeiaNaoConferida(fConfiaveis->Folder()) : "";
  for (const std::string& nome : fConfiaveis->Refused())
    aviso += Concat(aviso.empty() ? "" : "\n", AvisoConfiavelIlegivel(fConfiaveis->Folder() + nome));
  return aviso;
}

// at() makes a bad index throw std::out_of_range; a negative one becomes a huge size_t and throws
// as well.
const std::string& TImportacaoXML::Ressalva(int index) const { return fRessalvas.at(static_cast<size_t>(index)); }

// The text of a note includes its whole mark, so with no trusted certificate the chain mark stands
// before the missing confirmation.
std::string TImportacaoXML::SemConfirmacao(const std::vector<int>& marcadas) const {
  std::string texto;
  for (int i : marcadas)
    if (fSemConfirmacao.at(static_cast<size_t>(i))) texto += Concat(texto.empty() ? "" : "\n", Chave(i), ": ", Ressalva(i));
  return texto;
}

int TImportacaoXML::Count() const { return fDAZoNFe->NotasFiscais().Count(); }

std::string TImportacaoXML::Chave(int index) const { return fDAZoNFe->NotasFiscais().Items(index).NumID(); }

// The answer steers GravarNota: whose data becomes the movement's party, where nature and CFOP
// come from, and whether tpNF is read directly or mirrored.
bool TImportacaoXML::NotaPropria(int index) const {
  return ApenasDigitos(fDAZoNFe->NotasFiscais().Items(index).NFe().Emit.CNPJCPF) == fCNPJEmpresa;
}

// The trust folder is read once for the whole run; the files then go through CarregarArquivo
// instead of CarregarXML, which would read it again for each one.
void TImportacaoXML::CarregarPasta(const std::string& pasta, std::vector<TRecusa>& recusas) {
  Limpar();
  LerConfiaveis();
  std::vector<std::string> nomes;
  std::error_code ec;
  // With the error_code a folder that cannot be opened gives an empty iteration instead of an
  // exception, and so an empty list.
  for (const fs::directory_entry& e : fs::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    // The length test comes first because size() - 4 would wrap around on a shorter name. The
    // comparison is in lower case, so ".XML" passes, and a directory named like a file is left
    // out.
    if (nome.size() < 4 || LowerCase(nome.substr(nome.size() - 4)) != ".xml" || e.is_directory(ec)) continue;
    nomes.push_back(nome);
  }
  // Directory iteration has no defined order; sorting makes the list, and with it the note
  // indexes, the same on each load of the same files.
  std::sort(nomes.begin(), nomes.end());
  for (const std::string& nome : nomes) {
    // Only the first 44 characters are tested, so a key followed by a suffix such as "-nfe.xml"
    // passes. Names without a valid key are passed over without an entry in recusas.
    if (nome.size() < 44 || !ChaveAcessoValida(nome.substr(0, 44))) continue;
    CarregarArquivo((fs::path(pasta) / nome).string(), recusas);
  }
}

// Asked twice for a note: when it is loaded, and again in GravarNota just before writing. COUNT(*)
// gives one row even for no match, so the field is read without an Eof test.
bool TImportacaoXML::JaImportada(const std::string& chave) {
  db::TQuery q(fConector, "SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = :chave");
  q.ParamByName("chave") = Variant(chave);
  q.Open();
  return q.Field(0).AsInt64() != 0;
}

// Adds to the present list without emptying it, unlike CarregarPasta.
bool TImportacaoXML::CarregarXML(const std::string& arquivo, std::vector<TRecusa>& recusas) {
  LerConfiaveis();
  return CarregarArquivo(arquivo, recusas);
}

// False has two meanings: with a new entry in recusas the file was refused, without one the note
// was merely of no concern here. The consultation comes last, so SEFAZ is asked only about notes
// that passed the local tests.
bool TImportacaoXML::CarregarArquivo(const std::string& arquivo, std::vector<TRecusa>& recusas) {
  const std::string nome = fs::path(arquivo).filename().string();
  std::string bytes;
  const std::string falha = LerArquivoDeNota(arquivo, bytes);
  if (!falha.empty()) {
    recusas.push_back({nome, falha});
    return false;
  }
  nfe::TNotasFiscais& notas = fDAZoNFe->NotasFiscais();
  // The count before loading is both the index the new note gets and the mark that descartar goes
  // back to.
  const int antes = notas.Count();
  const std::string motivo = CarregarNotaRecebida(notas, bytes);
  if (!motivo.empty()) {
    recusas.push_back({nome, motivo});
    return false;
  }
  // Deletes from the end until the old count is reached, which leaves the indexes of the notes
  // listed earlier unchanged.
  auto descartar = [&] {
    while (notas.Count() > antes) notas.Delete(notas.Count() - 1);
  };
  // This reference points into the list and is dead once descartar has run, which is why each
  // discarding path returns straight after it.
  nfe::NotaFiscal& nota = notas.Items(antes);
  nota.SetNomeArq(arquivo);
  const std::string chave = nota.NumID();
  const std::string emitente = ApenasDigitos(nota.NFe().Emit.CNPJCPF);
  const std::string destinatario = ApenasDigitos(nota.NFe().Dest.CNPJCPF);
  // These cases leave silently, with no entry in recusas. The length test stands first, so the
  // database is asked only for a key of full length; a note that names the company neither as
  // emitter nor as recipient, for example only as carrier, is dropped here too.
  if (chave.size() != 44 || JaImportada(chave) || (emitente != fCNPJEmpresa && destinatario != fCNPJEmpresa)) {
    descartar();
    return false;
  }
  // The check borrows the certificates through a raw pointer; ownership stays with fConfiaveis.
  const std::string recusa = MotivoRecusa(nota, fConfiaveis.get());
  if (!recusa.empty()) {
    recusas.push_back({nome, recusa});
    descartar();
    return false;
  }
  // An empty trust folder does not refuse the note at this point, it only marks it.
  std::string ressalva = fConfiaveis->Count() == 0 ? kRessalvaCadeia : "";
  bool semConfirmacao = false;
  // Without a consultation function semConfirmacao stays false, so such notes do not appear in
  // SemConfirmacao.
  if (fConsulta) {
    const nfe::TSituacaoNFe situacao = fConsulta(chave, nota.NFe().Ide.tpAmb);
    // The note's own digest goes along, so that the answer is judged for this very content and not
    // just for the key.
    if (const std::string recusada = RecusaSituacao(situacao, nota.NFe().signature.DigestValue); !recusada.empty()) {
      recusas.push_back({nome, recusada});
      descartar();
      return false;
    }
    // No answer is not a refusal: the note is listed and flagged. With the chain mark already set,
    // the text becomes that mark, "; " and the mark of the missing confirmation.
    if (!situacao.Respondida) {
      semConfirmacao = true;
      ressalva += Concat(ressalva.empty() ? "" : "; ", RessalvaSemConfirmacao(situacao));
    }
  }
  // The only place where the two vectors grow, reached only with the note still in the component,
  // so entry i belongs to note i.
  fRessalvas.push_back(ressalva);
  fSemConfirmacao.push_back(semConfirmacao);
  return true;
}

TDetalheNota TImportacaoXML::Detalhe(int index) const {
  const nfe::TNFe& n = fDAZoNFe->NotasFiscais().Items(index).NFe();
  TDetalheNota d;
  d.Natureza = n.Ide.natOp;
  d.Serie = std::to_string(n.Ide.serie);
  d.Numero = std::to_string(n.Ide.nNF);
  d.EmitDest = n.Emit.CNPJCPF + " - " + n.Emit.xNome;
  // A date of 0 counts as absent: the exit or entry date is preferred, then the emission date, and
  // with neither the text stays empty.
  if (n.Ide.dSaiEnt > 0)
    d.Movimentacao = FormatarDataHoraBR(n.Ide.dSaiEnt);
  else if (n.Ide.dEmi > 0)
    d.Movimentacao = FormatarDataHoraBR(n.Ide.dEmi);
  for (int i = 0; i < n.Det.Count(); ++i) d.Produtos.push_back(n.Det.Items(i)->Prod.xProd);
  return d;
}

namespace {



// An absent date (0) becomes an empty Variant, so no day zero is written to the column.
Variant Data(TDateTime d) { return d > 0 ? Variant::Date(DateOf(d)) : Variant(); }
// There is no test for absence here: 0 gives midnight.
Variant Hora(TDateTime d) { return Variant::Time(TimeOf(d)); }

// A setting or a note's field read as a whole number, 0 when it is none.
int32_t NumeroOuZero(const std::string& texto) { return THelperString::ToIntegerDef(Trim(texto)); }

// A missing setting and one that is not a number both give 0.
int32_t Estoque(db::TConnection& conector, const char* chave) {
  return NumeroOuZero(GetConfig("InfoGeral", chave, Variant("0"), conector).AsString());
}

// A supplier's link with what the items take of its product.
struct TVinculo {
  // VinculosDe fills this struct by position, so the members must keep the order of the columns in
  // its SELECT.
  std::string codFornecedor;
  int64_t idProduto = 0;
  // How many units of the own product one commercial unit of the note stands for; GravarNota
  // multiplies qCom by it.
  Currency fator;
  // Kept as Variants so that a null in the product row, or in tipo when the product has no group,
  // passes on to the item as null.
  Variant origemEnt, cstICMSEnt, cstPISEnt, cstCOFINSEnt, cstIPIEnt, cProdANP, CODIF, tipo;
};

// The order by idFornecedorProduto matters: GravarNota takes the first match, so the oldest id
// wins when a supplier code is linked twice. The document has to come in as the digits stored in
// pessoas.
std::vector<TVinculo> VinculosDe(db::TConnection& conector, const std::string& cpfCnpj) {
  db::TQuery q(conector,
               "SELECT fp.codFornecedor, fp.idProduto, fp.fatorConversao, pr.origemEnt, pr.cstICMSEnt, pr.cstPISEnt, "
               "pr.cstCOFINSEnt, pr.cstIPIEnt, pr.comb_cProdANP, pr.comb_CODIF, g.tipo "
               "FROM fornecedor_produtos AS fp "
               "JOIN pessoas AS p ON (p.idPessoa = fp.idPessoa) "
               "JOIN produtos AS pr ON (pr.idProduto = fp.idProduto) "
               "LEFT JOIN grupo_produtos AS g ON (g.idgrupoProduto = pr.idgrupoProduto) "
               "WHERE p.cpfCnpj = :cpfCnpj ORDER BY fp.idFornecedorProduto");
  q.ParamByName("cpfCnpj") = Variant(cpfCnpj);
  q.Open();
  std::vector<TVinculo> vinculos;
  for (; !q.Eof(); q.Next())
    vinculos.push_back({q.Field(0).AsString(), q.Field(1).AsInt64(), q.Field(2).AsCurrency(), q.Field(3), q.Field(4),
                        q.Field(5), q.Field(6), q.Field(7), q.Field(8), q.Field(9), q.Field(10)});
  return vinculos;
}

// An item has either a CST or a CSOSN. A CST gets the origin digit in front, so origin 0 with CST
// 60 gives "060"; a CSOSN such as "102" is returned without the origin.
std::string CstIcmsDoXML(const nfe::TICMS& icms) {
  if (icms.CST == cstVazio) return CSOSNIcmsParaStr(icms.CSOSN);
  return OrigemMercadoriaParaStr(icms.orig) + CSTIcmsParaStr(icms.CST);
}

}  // namespace

// When called from Importar, what is posted here lies before the savepoints of ImportarNota:
// undoing a note leaves it pending, and the next successful commit takes it in.
void TImportacaoXML::CadastrarFornecedores(const std::vector<int>& marcadas) {
  for (int i : marcadas) CadastrarFornecedor(fConector, fDAZoNFe->NotasFiscais().Items(i).NFe());
}

// The failing path sets only the text and relies on Clear for HasError, which Importar tests.
TReturnBoolean TImportacaoXML::ImportarNota(int index, const TOpcoesImportacao& opcoes) {
  TReturnBoolean r;
  r.Clear();
  const std::string savepoint = fConector.Savepoint();
  try {
    GravarNota(index, opcoes);
  } catch (const std::exception& e) {
    // Rolling back to a savepoint does not remove it, so it is released as well.
    fConector.RollbackToSavepoint(savepoint);
    fConector.ReleaseSavepoint(savepoint);
    r.Mensage = e.what();
    return r;
  }
  // Commits the whole open transaction, including suppliers, links and the setting posted before
  // the savepoint. It stands outside the try, so an error of the commit itself goes on to the
  // caller.
  fConector.Commit();
  r.HasError = false;
  r.Value = true;
  return r;
}

// Must not commit: it throws at any point, even after rows were written, and counts on the
// caller's savepoint to undo them.
void TImportacaoXML::GravarNota(int index, const TOpcoesImportacao& opcoes) {
  const nfe::TNFe& n = fDAZoNFe->NotasFiscais().Items(index).NFe();
  const bool propria = NotaPropria(index);
  const std::string chave = Chave(index);

  // Looked up before anything is written, so a missing registration costs no rollback of rows.
  db::TQuery aidf(fConector, "SELECT idAidf FROM aidfs WHERE especie = :especie ORDER BY idAidf LIMIT 1");
  aidf.ParamByName("especie") = Variant("NFE");
  aidf.Open();
  if (aidf.Eof()) throw Exception("AIDF NFe não cadastrada.");
  const int32_t idAidf = aidf.Field(0).AsInteger();

  ublo_nat_op::TNatOpBlo natOp(fConector);
  // Registro hands over ownership of the record that natOp works on, so it has to live while natOp
  // is in use; Gravar writes what is put into it.
  std::unique_ptr<udto_nat_op::TNatOpDto> registroNatOp(natOp.Registro());
  int32_t idNatOp = 0;
  // An own note finds its nature through the CFOP of its first item. If there are no items, or the
  // CFOP has no nature, a new one is made from the note's natOp text.
  if (propria) {
    const udto_nat_op::TNatOpDto* achada =
        n.Det.Count() > 0 ? natOp.SelectByCFOP(n.Det.Items(0)->Prod.CFOP) : nullptr;
    idNatOp = achada ? achada->IdNatOp : 0;
    if (idNatOp <= 0) {
      // Clears what the search may have left, so that the new nature starts empty. The id is read
      // from the record only after Gravar.
      natOp.Clear();
      registroNatOp->Descricao = n.Ide.natOp;
      registroNatOp->AlteraProduto = "S";
      registroNatOp->Tipo = n.Ide.tpNF == tnSaida ? "S" : "E";
      natOp.Gravar();
      idNatOp = registroNatOp->IdNatOp;
    }
    // Every item's CFOP is pulled to the nature found above. If the first item's CFOP leads to
    // nature 3 and a later item's CFOP is linked to 7, that later one is changed to 3.
    TCfopBlo cfops(fConector);
    for (int i = 0; i < n.Det.Count(); ++i) {
      // A CFOP missing from the table stays unlinked.
      TCfopDto* cfop = n.Det.Items(i)->Prod.CFOP.empty() ? nullptr : cfops.SelectByCFOP(n.Det.Items(i)->Prod.CFOP);
      if (!cfop || cfop->IdNatOp == idNatOp) continue;
      cfop->IdNatOp = idNatOp;
      cfops.Gravar();
    }
  } else {
    // The choice is read again from the table, so an id that no longer exists is refused instead
    // of stored.
    const udto_nat_op::TNatOpDto* escolhida = natOp.SelectById(opcoes.idNatOp);
    if (!escolhida) throw Exception("Selecione a natureza de operação.");
    idNatOp = escolhida->IdNatOp;
  }

  // The movement's party: an outside note's supplier, an own note's recipient.
  const std::string emitente = ApenasDigitos(n.Emit.CNPJCPF);
  int32_t idPessoa = 0;
  if (propria) {
    idPessoa = ObterPessoa(fConector, n);
  } else {
    // Only searched, not created: CadastrarFornecedores has to run before. With no match idPessoa
    // stays 0, which later leaves the party columns empty.
    db::TQuery p(fConector, "SELECT idPessoa FROM pessoas WHERE cpfCnpj = :cpfCnpj ORDER BY idPessoa LIMIT 1");
    p.ParamByName("cpfCnpj") = Variant(emitente);
    p.Open();
    if (!p.Eof()) idPessoa = p.Field(0).AsInteger();
  }
  // daPessoa reads this result by position, 0 to 11, so columns must not be moved without changing
  // the indexes below.
  db::TQuery pessoa(fConector,
                    "SELECT p.cpfCnpj, p.rgIe, p.razaoSocial, p.codCidade, p.cep, p.bairro, p.logradouro, p.numero, "
                    "p.complemento, p.tel, c.cidade, c.uf FROM pessoas AS p "
                    "LEFT JOIN cidades AS c ON (c.codCidade = p.codCidade) WHERE p.idPessoa = :idPessoa");
  pessoa.ParamByName("idPessoa") = Variant(idPessoa);
  pessoa.Open();

  // Catches what the test at loading cannot: two files with the same key are both listed while
  // neither is stored, and the second one stops here.
  if (JaImportada(chave)) throw Exception("NFe já importada.");

  // tpNF tells the emitter's direction. On an own note it is used as it stands; on an outside note
  // it is mirrored, so a supplier's outgoing note becomes an entry here.
  const bool saida = propria ? n.Ide.tpNF == tnSaida : n.Ide.tpNF != tnSaida;
  const int32_t idEstoque = Estoque(fConector, saida ? "EstoquePadraoSaida" : "EstoquePadraoEnt");
  const int64_t idMovimentacao = blo_sql::ProximaChave(fConector, "movimentacao");
  const nfe::TICMSTot& t = n.Total.ICMSTot;
  const TDateTime dataDaNota = n.Ide.dSaiEnt > 0 ? n.Ide.dSaiEnt : n.Ide.dEmi;
  // Gives an empty Variant for each column when the party was not found.
  auto daPessoa = [&](int campo) { return pessoa.Eof() ? Variant() : pessoa.Field(campo); };
  // The totals are the note's own ICMSTot figures and are not added up again from the items. The
  // party's data is copied in, so it does not follow later changes to the person.
  std::vector<TAtribuicao> mov{
      {"idMovimentacao", Variant(idMovimentacao)},
      {"stMov", Variant("M")},
      {"modoMov", Variant(saida ? "S" : "E")},
      {"tpNota", Variant("NFe")},
      {"numNF", Variant(int32_t{n.Ide.nNF})},
      {"docProprio", Variant(propria ? "S" : "N")},
      {"especie", Variant("NFE")},
      {"idAidf", Variant(idAidf)},
      {"aidf", Variant("NFE")},
      {"idOperador", Variant(opcoes.idOperador)},
      {"idPessoa", idPessoa > 0 ? Variant(idPessoa) : Variant()},
      {"idNatOp", Variant(idNatOp)},
      {"chaveNFe", Variant(chave)},
      {"dtMovimentacao", opcoes.NotaBaixada ? Data(dataDaNota) : Variant::Date(Date())},
      // The hour of hSaiEnt exists only before layout 3.00; later notes carry it in their date-time.
      {"hrMovimentacao", opcoes.NotaBaixada ? Hora(n.Ide.hSaiEnt > 0 ? n.Ide.hSaiEnt : dataDaNota)
                                            : Variant::Time(TimeOf(Now()))},
      {"dtEmissao", Data(n.Ide.dEmi)},
      // Layouts from 3.00 on carry the hour inside dEmi.
      {"hrEmissao", Hora(n.Ide.hSaiEnt > 0 ? n.Ide.hSaiEnt : n.Ide.dEmi)},
      {"serie", Variant(std::to_string(n.Ide.serie))},
      {"finNFe", Variant(int32_t{NumeroOuZero(FinalidadeNFeParaStr(n.Ide.finNFe))})},
      {"cpfCnpj", daPessoa(0)},
      {"rgIe", daPessoa(1)},
      {"nomePessoa", daPessoa(2)},
      {"codcidade", daPessoa(3)},
      {"cep", daPessoa(4)},
      {"bairro", daPessoa(5)},
      {"logradouro", daPessoa(6)},
      {"numero", daPessoa(7)},
      {"complemento", daPessoa(8)},
      {"telefone", daPessoa(9)},
      {"cidade", daPessoa(10)},
      {"uf", daPessoa(11)},
      {"totalBruto", Variant(t.vProd)},
      {"valDesconto", Variant(t.vDesc)},
      {"totalLiquido", Variant(t.vNF)},
      {"valOutrasDespesas", Variant(t.vOutro)},
      {"valFrete", Variant(t.vFrete)},
      {"valSeguro", Variant(t.vSeg)},
      {"bcICMS", Variant(t.vBC)},
      {"valICMS", Variant(t.vICMS)},
      {"bcICMSST", Variant(t.vBCST)},
      {"valICMSST", Variant(t.vST)},
      {"valFCP", Variant(t.vFCP)},
      {"valFCPST", Variant(t.vFCPST)},
      {"valFCPSTRet", Variant(t.vFCPSTRet)},
      {"valPIS", Variant(t.vPIS)},
      {"valCOFINS", Variant(t.vCOFINS)},
      {"valIPI", Variant(t.vIPI)},
      {"modFrete", Variant(int32_t{propria ? NumeroOuZero(ModalidadeFreteParaStr(n.Transp.modFrete)) : 9})},
      {"infAdFisco", Variant(n.InfAdic.infAdFisco)},
      {"infCpl", Variant(n.InfAdic.infCpl)},
  };
  // Only the first volume group is kept; the table row has room for one.
  if (n.Transp.Vol.Count() > 0) {
    const nfe::TVolCollectionItem& v = *n.Transp.Vol.Items(0);
    mov.push_back({"qtdeVolumes", Variant(int32_t{v.qVol})});
    mov.push_back({"especieVolumes", Variant(v.esp)});
    mov.push_back({"marcaVolumes", Variant(v.marca)});
    mov.push_back({"pesoL", Variant(v.pesoL)});
    mov.push_back({"pesoB", Variant(v.pesoB)});
    mov.push_back({"numeracaoVolumes", Variant(v.nVol)});
  }
  // The movement goes in before items and references, which carry its id.
  registro_antigo::Gravar(fConector, "movimentacao", "idMovimentacao", true, mov);

  // Read from the emitter's document, for an own note too. It has to happen after vincular has
  // written its links, or the new ones would be missed.
  const std::vector<TVinculo> vinculos = VinculosDe(fConector, emitente);
  // Anything but "N" means the product's codes. The choice touches only origin and tax codes;
  // bases, rates and amounts come from the XML in both cases.
  const bool doCadastro = opcoes.ImpostosCadastro != "N";
  for (int i = 0; i < n.Det.Count(); ++i) {
    const nfe::TDetCollectionItem& det = *n.Det.Items(i);
    const nfe::TProd& prod = det.Prod;
    // Points into vinculos, which does not change during the loop. Codes are compared in upper
    // case, so "ab-1" finds "AB-1".
    const TVinculo* vinculo = nullptr;
    for (const TVinculo& v : vinculos)
      if (!vinculo && UpperCaseUtf8(v.codFornecedor) == UpperCaseUtf8(prod.cProd)) vinculo = &v;
    if (!vinculo)
      throw Exception("O item " + prod.cProd + " - " + prod.xProd + " da NF-e " + std::to_string(n.Ide.nNF) +
                      " não está vinculado a um produto.");
    const nfe::TICMS& icms = det.Imposto.ICMS;
    // Example: factor 12, qCom 5 and vProd 120 give a quantity of 60 and a unit value of 2. The
    // subtotal stays at vProd, untouched by rounding of the unit value, and a quantity of 0 gives
    // unit value 0 instead of a division by zero.
    const Currency qtde = vinculo->fator * prod.qCom;
    // The rate is taken from the note if present, else worked out: an amount of 3 on a base of 150
    // gives 3 * 100 / 150 = 2. With no base either it stays empty, which also avoids dividing by
    // zero.
    Variant pFCPSTRet;
    if (icms.pFCPSTRet > Currency(0))
      pFCPSTRet = Variant(icms.pFCPSTRet);
    else if (icms.vBCFCPSTRet > Currency(0))
      pFCPSTRet = Variant(Currency::FromDouble(
          TCalculo::Arredondamento((icms.vFCPSTRet * Currency(100) / icms.vBCFCPSTRet).ToDouble(), -2)));
    std::vector<TAtribuicao> item{
        {"idMovimentacaoItem", Variant(blo_sql::ProximaChave(fConector, "itens"))},
        {"idMovimentacao", Variant(idMovimentacao)},
        {"idItem", Variant(int32_t{i + 1})},
        {"idProduto", Variant(vinculo->idProduto)},
        {"idEstoque", Variant(idEstoque)},
        {"tipo", vinculo->tipo},
        {"qtde", Variant(qtde)},
        {"codCfop", Variant(propria ? prod.CFOP : opcoes.codCfop)},
        {"valUn", Variant(qtde > Currency(0) ? prod.vProd / qtde : Currency(0))},
        {"subTotal", Variant(prod.vProd)},
        {"valFrete", Variant(prod.vFrete)},
        {"valSeguro", Variant(prod.vSeg)},
        {"valDesconto", Variant(prod.vDesc)},
        {"valOutrasDespesas", Variant(prod.vOutro)},
        {"infAdicionais", Variant(det.infAdProd)},
        {"orig", doCadastro ? vinculo->origemEnt : Variant(OrigemMercadoriaParaStr(icms.orig))},
        {"cstICMS", doCadastro ? vinculo->cstICMSEnt : Variant(CstIcmsDoXML(icms))},
        {"cstPIS", doCadastro ? vinculo->cstPISEnt : Variant(CstPisParaStr(det.Imposto.PIS.CST))},
        {"cstCOFINS", doCadastro ? vinculo->cstCOFINSEnt : Variant(CstCofinsParaStr(det.Imposto.COFINS.CST))},
        {"cstIPI", doCadastro ? vinculo->cstIPIEnt : Variant(CstIpiParaStr(det.Imposto.IPI.CST))},
        {"pRedICMS", Variant(icms.pRedBC)},
        {"bcICMS", Variant(icms.vBC)},
        {"pICMS", Variant(icms.pICMS)},
        {"vICMS", Variant(icms.vICMS)},
        {"pAgrICMSST", Variant(icms.pMVAST)},
        {"pRedICMSST", Variant(icms.pRedBCST)},
        {"bcICMSST", Variant(icms.vBCST)},
        {"pICMSST", Variant(icms.pICMSST)},
        {"vICMSST", Variant(icms.vICMSST)},
        {"bcFCP", Variant(icms.vBCFCP)},
        {"pFCP", Variant(icms.pFCP)},
        {"vFCP", Variant(icms.vFCP)},
        {"bcFCPST", Variant(icms.vBCFCPST)},
        {"pFCPST", Variant(icms.pFCPST)},
        {"vFCPST", Variant(icms.vFCPST)},
        {"bcFCPSTRet", Variant(icms.vBCFCPSTRet)},
        {"vFCPSTRet", Variant(icms.vFCPSTRet)},
        {"pFCPSTRet", pFCPSTRet},
        {"bcPIS", Variant(det.Imposto.PIS.vBC)},
        {"pPIS", Variant(det.Imposto.PIS.pPIS)},
        {"vPIS", Variant(det.Imposto.PIS.vPIS)},
        {"bcCOFINS", Variant(det.Imposto.COFINS.vBC)},
        {"pCOFINS", Variant(det.Imposto.COFINS.pCOFINS)},
        {"vCOFINS", Variant(det.Imposto.COFINS.vCOFINS)},
        {"bcIPI", Variant(det.Imposto.IPI.vBC)},
        {"pIPI", Variant(det.Imposto.IPI.pIPI)},
        {"vIPI", Variant(det.Imposto.IPI.vIPI)},
        {"comb_cProdANP", vinculo->cProdANP},
        {"comb_CODIF", vinculo->CODIF},
    };
    // Only the first batch of the item is stored, and its missing dates stay null.
    if (prod.rastro.Count() > 0) {
      const nfe::TRastroCollectionItem& lote = *prod.rastro.Items(0);
      item.push_back({"med_nLote", Variant(lote.nLote)});
      item.push_back({"med_qLote", Variant(lote.qLote)});
      item.push_back({"med_dFab", Data(lote.dFab)});
      item.push_back({"med_dVal", Data(lote.dVal)});
    }
    if (prod.med.Count() > 0) item.push_back({"med_vPMC", Variant(prod.med.Items(0)->vPMC)});
    registro_antigo::Gravar(fConector, "itens", "idMovimentacaoItem", true, item);
  }

  for (int i = 0; i < n.Ide.NFref.Count(); ++i) {
    const nfe::TNFrefCollectionItem& ref = *n.Ide.NFref.Items(i);
    std::vector<TAtribuicao> linha{{"idNotasReferenciadas", Variant(blo_sql::ProximaChave(fConector, "notas_referenciadas"))},
                                   {"idMovimentacao", Variant(idMovimentacao)}};
    // The text is a two-digit year and month, so "2403" is March 2024. Unreadable text gives a
    // null date and does not fail the whole note.
    auto dataAAMM = [](const std::string& aamm) {
      try {
        return Data(TextoParaData("yymm", aamm));
      } catch (const std::exception&) {
        return Variant();
      }
    };
    if (!Trim(ref.refNFe).empty()) {
      linha.push_back({"tipo", Variant(int32_t{1})});
      linha.push_back({"refNFe", Variant(ref.refNFe)});
    } else if (!Trim(ref.refCTe).empty()) {
      continue;  // a transport document is no note of this table
    } else if (NumeroOuZero(ref.RefECF.nECF) < 1) {
      // A producer's note carries its fields in RefNFP.
      const bool produtor = ref.RefNF.nNF == 0 && ref.RefNFP.nNF > 0;
      // Also the fallback: whatever has no NF-e key, no CT-e key and no printer number of at least
      // 1 is stored as this type, even if its fields are blank.
      linha.push_back({"tipo", Variant(int32_t{2})});
      linha.push_back({"cUF", Variant(int32_t{produtor ? ref.RefNFP.cUF : ref.RefNF.cUF})});
      linha.push_back({"dtEmissao", dataAAMM(produtor ? ref.RefNFP.AAMM : ref.RefNF.AAMM)});
      linha.push_back({"CNPJ", Variant(produtor ? ref.RefNFP.CNPJCPF : ref.RefNF.CNPJ)});
      linha.push_back({"modelo", Variant(int32_t{1})});
      linha.push_back({"serie", Variant(int32_t{produtor ? ref.RefNFP.serie : ref.RefNF.serie})});
      linha.push_back({"nNF", Variant(int32_t{produtor ? ref.RefNFP.nNF : ref.RefNF.nNF})});
    } else {
      // Reached only when nECF reads as a number of 1 or more.
      linha.push_back({"tipo", Variant(int32_t{3})});
      linha.push_back({"modelo", Variant(int32_t{59})});
      linha.push_back({"nECF", Variant(NumeroOuZero(ref.RefECF.nECF))});
      linha.push_back({"nCOO", Variant(NumeroOuZero(ref.RefECF.nCOO))});
    }
    registro_antigo::Gravar(fConector, "notas_referenciadas", "idNotasReferenciadas", true, linha);
  }
}

// A stop does not undo what was posted earlier in the call: suppliers and the setting stay in the
// open transaction, and notes already written stay committed.
TResultadoImportacao TImportacaoXML::Importar(const std::vector<int>& marcadas, const TOpcoesImportacao& opcoes,
                                              const TVincularItens& vincular) {
  TBusyCursor ampulheta;
  TResultadoImportacao r;
  // Posted ahead of the checks, so the choice is kept even when a missing nature or CFOP ends the
  // call.
  SetConfig("importacaoNFe", "ImpostosDoCadastro", Variant(opcoes.ImpostosCadastro), fConector, false);
  // Nature and CFOP are demanded even if all the checked notes are the company's own, although
  // GravarNota uses them only for outside notes.
  if (opcoes.idNatOp <= 0) {
    r.Mensagem = "Selecione a natureza de operação.";
    r.Foco = TResultadoImportacao::fcNatureza;
    return r;
  }
  if (opcoes.codCfop.empty()) {
    r.Mensagem = "Selecione o CFOP.";
    r.Foco = TResultadoImportacao::fcCfop;
    return r;
  }
  // A note whose supplier cannot be registered is named and left out; the others go on.
  std::vector<int> validas;
  // Each warning starts with a line break so that it can follow another text; when shown alone,
  // substr(1) removes the first break.
  std::string avisos;
  for (int i : marcadas) {
    const std::string ausente = CidadeDoEmitenteAusente(fConector, fDAZoNFe->NotasFiscais().Items(i).NFe());
    if (ausente.empty())
      validas.push_back(i);
    else
      avisos += "\n" + ausente;
  }
  CadastrarFornecedores(validas);
  std::vector<const nfe::TNFe*> notas;
  // These pointers lead into the component's list, which must not change before
  // ColetarItensSemVinculo has used them.
  for (int i : validas) notas.push_back(&fDAZoNFe->NotasFiscais().Items(i).NFe());
  const std::vector<TFornecedorProduto> semVinculo = ColetarItensSemVinculo(fConector, notas, opcoes.NotaBaixada);
  // Open items with no vincular, or one that returns false, end the run before any note is
  // written.
  if (!semVinculo.empty() && !(vincular && vincular(semVinculo))) {
    r.Mensagem = avisos.empty() ? "" : avisos.substr(1);
    return r;
  }
  for (int i : validas) {
    TReturnBoolean nota = ImportarNota(i, opcoes);
    if (nota.HasError) {
      r.Mensagem = nota.Mensage + avisos;
      return r;
    }
    ++r.Importadas;
  }
  // Example: of three checked notes one lacks its city. Two are imported, Importadas is 2, the
  // warning follows the success text and Concluida stays false.
  r.Concluida = avisos.empty();
  r.Mensagem = (r.Importadas == 0 ? "Não há NFe para ser importada."
                                  : std::to_string(r.Importadas) + " NFe(s) importada(s) com sucesso.") +
               avisos;
  return r;
}

std::string TImportacaoXML::TextoRecusas(const std::vector<TRecusa>& recusas) {
  if (recusas.empty()) return "";
  std::string texto = "As NF-e abaixo foram recusadas:";
  for (const TRecusa& r : recusas) texto += "\n" + r.Arquivo + ": " + r.Motivo;
  return texto;
}

}  // namespace inbound
