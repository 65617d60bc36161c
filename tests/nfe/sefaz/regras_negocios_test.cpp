/*
 * Checks the business rules of NF-e and NFC-e notes by comparing the whole error text and not just
 * the verdict. Regras sets up a component with a fixed clock and adds valid notes to it. The
 * single-change checks are rows of kCasos: RegraUnica takes a valid note, applies the row's
 * change, rebuilds the access key if the row asks for it, validates, and compares the message with
 * the one Esperado puts together from kMensagens. The other tests cover time limits, contingency
 * settings, message order and the list as a whole.
 */
#include "nfe/sefaz/notas_fiscais.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dfe/time_zone.h"
#include "nfe/model/nfe_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"

namespace {

using namespace nfe;

// A TDateTime counts days, so one minute is 1/1440 of a day.
constexpr double kMinuto = 1.0 / (24 * 60);
// A valid IE of SP, the emitter's UF.
const std::string kIE = "110.042.490.114";

// The authority's texts, as the rules must give them (item texts end where the item number follows).
const std::map<int, std::string> kMensagens = {
    {207, "207-Rejeição: CNPJ do emitente inválido"},
    {208, "208-Rejeição: CNPJ do destinatário inválido"},
    {209, "209-Rejeição: IE do emitente inválida "},
    {226, "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
    {228, "228-Rejeição: Data de Emissão muito atrasada"},
    {229, "229-Rejeição: IE do emitente não informada"},
    {237, "237-Rejeição: CPF do destinatário inválido"},
    {252, "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do ambiente do Web Service)"},
    {253, "253-Rejeição: Digito Verificador da chave de acesso composta inválida"},
    {254, "254-Rejeição: NF-e complementar não possui NF referenciada"},
    {255, "255-Rejeição: NF-e complementar possui mais de uma NF referenciada"},
    {269, "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"},
    {270, "270-Rejeição: Código Município do Fato Gerador: dígito inválido"},
    {271, "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"},
    {272, "272-Rejeição: Código Município do Emitente: dígito inválido"},
    {273, "273-Rejeição: Código Município do Emitente: difere da UF do emitente"},
    {276, "276-Rejeição: Código Município do Local de Retirada: dígito inválido"},
    {277, "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"},
    {278, "278-Rejeição: Código Município do Local de Entrega: dígito inválido"},
    {279, "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"},
    {287, "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: "},
    {321, "321-Rejeição: NF-e devolução não possui NF referenciada"},
    {323, "323-Rejeição: CNPJ autorizado para download inválido"},
    {325, "325-Rejeição: CPF autorizado para download inválido"},
    {348, "348-Rejeição: NFC-e com grupo RECOPI [nItem: "},
    {370, "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"},
    {461, "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP [nItem: "},
    {489, "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: "},
    {502, "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"},
    {504, "504-Rejeição: Data de Entrada/Saída posterior ao permitido"},
    {505, "505-Rejeição: Data de Entrada/Saída anterior ao permitido"},
    {506, "506-Rejeição: Data de Saída menor que a Data de Emissão"},
    {509, "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior"},
    {513, "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\""},
    {515, "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\""},
    {528, "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: "},
    {530, "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: "},
    {531, "531-Rejeição: Total da BC ICMS difere do somatório dos itens"},
    {532, "532-Rejeição: Total do ICMS difere do somatório dos itens"},
    {533, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens"},
    {534, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens"},
    {535, "535-Rejeição: Total do Frete difere do somatório dos itens"},
    {536, "536-Rejeição: Total do Seguro difere do somatório dos itens"},
    {537, "537-Rejeição: Total do Desconto difere do somatório dos itens"},
    {538, "538-Rejeição: Total do IPI difere do somatório dos itens"},
    {542, "542-Rejeição: CNPJ do Transportador inválido"},
    {543, "543-Rejeição: CPF do Transportador inválido"},
    {544, "544-Rejeição: IE do Transportador inválida"},
    {556, "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"},
    {557, "557-A Justificativa de entrada em contingência deve ser informada"},
    {558, "558-Rejeição: Data de entrada em contingência posterior a data de recebimento"},
    {559, "559-Rejeição: UF do Transportador não informada"},
    {564, "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
    {569, "569-Rejeição: Data de entrada em contingência muito atrasada"},
    {570, "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"},
    {571, "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"},
    {601, "601-Rejeição: Total do II difere do somatório dos itens"},
    {602, "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"},
    {603, "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS"},
    {604, "604-Rejeição: Total do vOutro difere do somatório dos itens"},
    {608, "608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN"},
    {609, "609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN"},
    {610, "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."},
    {611, "611-Rejeição: GTIN (cEAN) inválido [nItem: "},
    {612, "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: "},
    {625, "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: "},
    {678, "678-Rejeição: NF referenciada com UF diferente da NF-e complementar"},
    {685, "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"},
    {701, "701-Rejeição: Versão inválida"},
    {703, "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"},
    {704, "704-Rejeição: NFC-e com Data-Hora de emissão atrasada"},
    {705, "705-Rejeição: NFC-e com data de entrada/saída"},
    {706, "706-Rejeição: NFC-e para operação de entrada"},
    {707, "707-NFC-e para operação interestadual ou com o exterior"},
    {708, "708-Rejeição: NFC-e não pode referenciar documento fiscal"},
    {709, "709-Rejeição: NFC-e com formato de DANFE inválido"},
    {710, "710-Rejeição: NF-e com formato de DANFE inválido"},
    {711, "711-Rejeição: NF-e com contingência off-line"},
    {712, "712-Rejeição: NF-e com contingência off-line"},
    {713, "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"},
    {715, "715-Rejeição: Rejeição: NFC-e com finalidade inválida"},
    {716, "716-Rejeição: NFC-e em operação não destinada a consumidor final"},
    {717, "717-Rejeição: NFC-e em operação não presencial"},
    {718, "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"},
    {721, "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"},
    {723, "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final"},
    {724, "724-Rejeição: NF-e sem o nome do destinatário"},
    {725, "725-Rejeição: NFC-e com CFOP inválido [nItem: "},
    {726, "726-Rejeição: NF-e sem a informação de endereço do destinatário"},
    {727, "727-Rejeição: Operação com Exterior e UF diferente de EX"},
    {729, "729-Rejeição: NFC-e com informação da IE do destinatário"},
    {730, "730-Rejeição: NFC-e com Inscrição Suframa"},
    {736, "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: "},
    {737, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: "},
    {738, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: "},
    {740, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: "},
    {741, "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: "},
    {742, "742-Rejeição: NFC-e com grupo do IPI [nItem: "},
    {743, "743-Rejeição: NFC-e com grupo do II [nItem: "},
    {746, "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: "},
    {749, "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: "},
    {753, "753-Rejeição: NFC-e com Frete"},
    {754, "754-Rejeição: NFC-e com dados do Transportador"},
    {755, "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"},
    {756, "756-Rejeição: NFC-e com dados do veículo de Transporte"},
    {757, "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"},
    {758, "758-Rejeição: NFC-e com dados do Vagão de Transporte"},
    {759, "759-Rejeição: NFC-e com dados da Balsa de Transporte"},
    {760, "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"},
    {762, "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"},
    {763, "763-Rejeição: NFC-e com dados de aquisição de Cana"},
    {766, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: "},
    {767, "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"},
    {768, "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"},
    {769, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento"},
    {7690, "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"},
    {771, "771-Rejeição: Operação Interestadual e UF de destino com EX"},
    {772, "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"},
    {773, "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial"},
    {774, "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: "},
    {777, "777-Rejeição: Obrigatória a informação do NCM completo [nItem: "},
    {782, "782-Rejeição: NFC-e não é autorizada pelo SCAN"},
    {783, "783-Rejeição: NFC-e não é autorizada pela SVC"},
    {785, "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"},
    {786, "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"},
    {787, "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário"},
    {789, "789-Rejeição: NFC-e para destinatário contribuinte de ICMS"},
    {790, "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"},
    {794, "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"},
    {795, "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens"},
    {854, "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: "},
    {855, "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: "},
    {856, "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: "},
    {857, "857-Rejeição: Número da parcela inválido ou não informado"},
    {859, "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens"},
    {861, "861-Rejeição: Total do FCP difere do somatório dos itens"},
    {862, "862-Rejeição: Total do FCP ST difere do somatório dos itens"},
    {863, "863-Rejeição: Total do IPI devolvido difere do somatório dos itens"},
    {864, "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF referenciada"},
    {865, "865-Rejeição: Total dos pagamentos menor que o total da nota"},
    {866, "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"},
    {867, "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela anterior"},
    {868, "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"},
    {869, "869-Rejeição: Valor do troco incorreto"},
    {870, "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: "},
    {871, "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"},
    {872, "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"},
    {873, "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: "},
    {877, "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: "},
    {879, "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: "},
    {882, "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: "},
    {884, "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: "},
    {885, "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: "},
    {886, "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: "},
    {889, "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: "},
    {894, "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão"},
    {895, "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura"},
    {896, "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"},
    {897, "897-Rejeição: Código numérico em formato inválido "},
    {899, "899-Rejeição: Informado incorretamente o campo meio de pagamento"},
};

// "777:2" is the item message of rule 777 for item 2; 7690 is the NF-e form of 769.
std::string Mensagem(const std::string& codigo) {
  // For "777:2" the colon is at position 3: 777 picks the text that ends in "[nItem: ", and "2"
  // and "]" are appended to it. Without a colon find gives npos, and substr then takes the whole
  // code.
  const size_t doisPontos = codigo.find(':');
  // at throws for a code that is missing from the map, so a mistyped row fails its test instead of
  // comparing with an empty text.
  const std::string texto = kMensagens.at(std::stoi(codigo.substr(0, doisPontos)));
  return doisPontos == std::string::npos ? texto : texto + codigo.substr(doisPontos + 1) + "]";
}

// Builds the complete text expected from ErroRegrasdeNegocios: a header with the note number, then
// one line for each code in the given order, every line ended by CR LF. For 124 and {"706"} that
// is the header and the line of rule 706.
std::string Esperado(int nNF, const std::vector<std::string>& codigos) {
  // A note that passes has no header either, just an empty message.
  if (codigos.empty()) return "";
  std::string texto = "Erro(s) nas Regras de negócios da nota: " + std::to_string(nNF) + "\r\n";
  for (const std::string& c : codigos) texto += Mensagem(c) + "\r\n";
  return texto;
}

// A component in homologation with the local clock fixed one minute after the notes' emission.
class Regras : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    // The offset is fixed at UTC-3, so emission times compare with the local clock in the same way
    // on any machine.
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    agora_ = EncodeDateTime(2024, 4, 5, 10, 21, 30);
    // The clock reads agora_ at each call and does not advance by itself, so limits of a few
    // minutes can be tested exactly.
    SetNowSource([this] { return agora_; });
    // Must equal the tpAmb of the notes, or rule 252 would speak up in the valid ones too.
    nfe_.Configuracoes().WebServices().Ambiente = taHomologacao;
  }
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }

  // The valid base notes of the fixtures, keyed by the writer.
  NotaFiscal& NovaNFe() {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    // The sample note is put in homologation to agree with the component; a difference between the
    // two is rule 252.
    nota.NFe().Ide.tpAmb = taHomologacao;
    // A valid SP number, since rule 209 checks the IE against the emitter's UF.
    nota.NFe().Emit.IE = kIE;
    // Builds the access key from the fields as they stand now. If a field of the key changes
    // later, the key no longer matches until GerarXML runs again.
    nota.GerarXML();
    return nota;
  }
  // The NFC-e counterpart of NovaNFe. Its total is 50.00 against the 100.00 of the NF-e, which the
  // payment cases below rely on.
  NotaFiscal& NovaNFCe() {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFCe(nota.NFe());
    nota.NFe().Emit.IE = kIE;
    nota.GerarXML();
    return nota;
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  // Set in SetUp. The cases take it as the reference point for their dates.
  TDateTime agora_ = 0;
  TDAZoNFe nfe_;
};

TEST_F(Regras, ValidBaseNotesPassAndClearAnEarlierMessage) {
  // Both models go through the same pair of checks, a note made wrong and then right.
  for (bool nfce : {false, true}) {
    NotaFiscal& nota = nfce ? NovaNFCe() : NovaNFe();
    // The failure comes first, so the empty message at the end shows that a new pass replaces the
    // text of the last one instead of adding to it.
    nota.NFe().Emit.IE = "";
    EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
    nota.NFe().Emit.IE = kIE;
    EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nota.ErroRegrasdeNegocios();
    EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
  }
}

TEST_F(Regras, MessagesComeInRuleOrderUnderTheNoteNumber) {
  NotaFiscal& nota = NovaNFe();
  nota.NFe().infNFe.SetVersao(4.00);
  nota.NFe().Emit.IE = "";
  // Version 3.00 gives 701. The payments are cleared below because an NF-e in this version would
  // otherwise get 768 as well.
  nota.NFe().infNFe.SetVersao(3.00);
  nota.NFe().pag.Clear();
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  // An empty IE breaks two rules, 229 and then 209, and the blank at the end of the 209 text is
  // part of the message. The text is written out here instead of taken from Esperado, so the
  // format itself is tested too.
  EXPECT_EQ(nota.ErroRegrasdeNegocios(),
            "Erro(s) nas Regras de negócios da nota: 123\r\n701-Rejeição: Versão inválida\r\n"
            "229-Rejeição: IE do emitente não informada\r\n209-Rejeição: IE do emitente inválida \r\n");

  nota.NFe().infNFe.SetVersao(4.00);
  nota.NFe().Emit.IE = kIE;
  // Back at 4.00 the note needs a payment again: without one, an NF-e gets its own form of 769.
  nota.NFe().pag.New()->vPag = Currency(100);
  // Items counts from 0 and the message from 1, so the second item is Items(1) here and [nItem: 2]
  // in the text. A full NCM has eight digits and this one has four.
  nota.NFe().Det.Items(1)->Prod.NCM = "6109";
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "Erro(s) nas Regras de negócios da nota: 123\r\n"
                                          "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 2]\r\n");
}

// One change to a valid base note and exactly the messages it must give, in the pass's order.
struct TCaso {
  // Also becomes the name of the generated test, so it must be unique and free of spaces, accents
  // and punctuation.
  const char* nome;
  // Starts from the NFC-e base note when true and from the NF-e one when false.
  bool nfce;
  // The access key is built again after the change (the change touches a field of the key).
  bool novaChave;
  // Gets the note, the component's settings and the fixed current time, so a row can change either
  // side of a comparison and place its dates around the clock.
  std::function<void(TNFe&, TConfiguracoesNFe&, TDateTime)> mudar;
  // Codes as Mensagem reads them, in the order the rules report them. Empty when the changed note
  // must still pass.
  std::vector<std::string> esperado;
};

// Reference to a paper note. Only the CNPJ and the state code vary, as these are what the cases
// for rules 269 and 678 turn on.
TRefNF RefPapel(const std::string& cnpj, int cUF) {
  TRefNF r;
  r.cUF = cUF;
  r.AAMM = "2403";
  r.CNPJ = cnpj;
  r.modelo = 1;
  r.serie = 1;
  r.nNF = 10;
  return r;
}

// Turns an item into GLP with shares of 60, 30 and pGNi. With 10 they add up to 100 as rule 855
// asks; with 9 they stop at 99. vPart and uTrib are left to the caller for rules 856 and 854.
void GLP(TProd& p, int pGNi, Currency vPart, const std::string& uTrib) {
  p.comb.cProdANP = 210203001;
  p.comb.descANP = "GLP";
  p.comb.UFcons = "SP";
  p.comb.pGLP = Currency(60);
  p.comb.pGNn = Currency(30);
  p.comb.pGNi = Currency(pGNi);
  p.comb.vPart = vPart;
  p.uTrib = uTrib;
}

// Makes the recipient a foreign one that satisfies the rules for EX: no CNPJ, a foreign id,
// municipality 9999999 and no status as ICMS contributor. With doExterior the note passes; with
// doInterestadual the same data gives 721 and 771.
void Estrangeiro(TNFe& n, TfscDestinoOperacao destino) {
  n.Ide.idDest = destino;
  n.Dest.CNPJCPF = "";
  n.Dest.idEstrangeiro = "AB123";
  n.Dest.EnderDest.UF = "EX";
  n.Dest.EnderDest.cMun = 9999999;
  n.Dest.EnderDest.xMun = "EXTERIOR";
  n.Dest.EnderDest.cPais = 1600;
  n.Dest.indIEDest = inNaoContribuinte;
}

// The first item, which the messages number as 1.
TDetCollectionItem& I1(TNFe& n) { return *n.Det.Items(0); }

// The first twelve digits, weighted 1 and 3 in turn, add up to 73, and the check digit 7 completes
// 80.
const std::string kGTIN = "7891000315507";
// The same number with 8 in place of the check digit 7.
const std::string kGTINErrado = "7891000315508";
// The check digit is right (1 + 4 * 3 = 13, and 7 completes 20) but the prefix is refused. This
// separates the prefix rules 882 and 884 from the digit rules 611 and 612.
const std::string kGTINPrefixo = "1400000000007";

using N = TNFe;
using C = TConfiguracoesNFe;
using D = TDateTime;

// Each row must give its messages and no others, so a change that would upset a second rule also
// adjusts the fields which that rule reads, or lists both codes. Rows with novaChave touch fields
// of the key, such as tpEmis or cNF, while ChaveNaoConfere keeps the old key to get 502. Rows with
// an empty list mark where the rules must stay silent.
const TCaso kCasos[] = {
    // Every note.
    {"Versao200", false, false, [](N& n, C&, D) { n.infNFe.SetVersao(2.00); }, {"701", "768"}},
    {"ChaveNaoConfere", false, false, [](N& n, C&, D) { n.Ide.serie = 2; }, {"502"}},
    {"CodigoNumericoIgualAoNumero", false, true, [](N& n, C&, D) { n.Ide.cNF = 123; }, {"897"}},
    {"EmitenteDeOutraUF", false, false, [](N& n, C&, D) { n.Emit.EnderEmit.cMun = 3304557; }, {"226", "273"}},
    {"DigitoDaChave", false, false, [](N& n, C&, D) { n.infNFe.ID.back() = '7'; }, {"253"}},
    {"MunicipioFGDigito", false, false, [](N& n, C&, D) { n.Ide.cMunFG = 3550309; }, {"270"}},
    {"MunicipioFGOutraUF", false, false, [](N& n, C&, D) { n.Ide.cMunFG = 3304557; }, {"271"}},
    {"SVCForaDaContingencia", false, true, [](N& n, C&, D) { n.Ide.tpEmis = teSVCAN; }, {"570"}},
    {"ComponenteEmSCAN", false, false, [](N&, C& c, D) { c.Geral().FormaEmissao = teSCAN; }, {"571"}},
    {"ComponenteEmSVC", false, false, [](N&, C& c, D) { c.Geral().FormaEmissao = teSVCRS; }, {"713"}},
    {"Ambiente", false, false, [](N&, C& c, D) { c.WebServices().Ambiente = taProducao; }, {"252"}},
    {"AvulsaEmContingencia", false, true,
     [](N& n, C&, D) {
       // Rule 370 looks at the pair: the procEmi of an avulsa note together with a contingency
       // tpEmis.
       n.Ide.procEmi = peAvulsaFisco;
       n.Ide.tpEmis = teContingencia;
       // Contingency asks for a justification; without it 557 would join the list.
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
     },
     {"370"}},
    {"JustificativaEmNormal", false, false, [](N& n, C&, D) { n.Ide.xJust = "FALHA"; }, {"556"}},
    {"ContingenciaSemJustificativa", false, true, [](N& n, C&, D) { n.Ide.tpEmis = teContingencia; }, {"557"}},
    {"ContingenciaFutura", false, true,
     [](N& n, C&, D agora) {
       n.Ide.tpEmis = teContingencia;
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
       // Six minutes ahead of the clock is already too far in the future for rule 558.
       n.Ide.dhCont = agora + 6 * kMinuto;
     },
     {"558"}},
    {"ContingenciaAntiga", false, true,
     [](N& n, C&, D agora) {
       n.Ide.tpEmis = teContingencia;
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
       // Whole numbers are days, so this is 31 days before the clock.
       n.Ide.dhCont = agora - 31;
     },
     {"569"}},
    {"CNPJEmitente", false, true, [](N& n, C&, D) { n.Emit.CNPJCPF = "11222333000180"; }, {"253", "207"}},
    {"MunicipioEmitenteDigito", false, false, [](N& n, C&, D) { n.Emit.EnderEmit.cMun = 3550309; }, {"272"}},
    {"UFEmitente", false, false, [](N& n, C&, D) { n.Emit.EnderEmit.UF = "RJ"; }, {"271", "273", "209"}},
    {"IEEmitenteVazia", false, false, [](N& n, C&, D) { n.Emit.IE = ""; }, {"229", "209"}},
    {"IEEmitenteBranca", false, false, [](N& n, C&, D) { n.Emit.IE = " "; }, {"209"}},
    {"IEEmitente", false, false, [](N& n, C&, D) { n.Emit.IE = "123456789111"; }, {"209"}},
    {"CNPJDestinatario", false, false, [](N& n, C&, D) { n.Dest.CNPJCPF = "11222333000180"; }, {"208"}},
    {"RetiradaExterior", false, false,
     [](N& n, C&, D) {
       n.Retirada.UF = "EX";
       // 3550308 is a São Paulo code, and EX goes with 9999999 only.
       n.Retirada.cMun = 3550308;
       n.Retirada.xMun = "EXTERIOR";
     },
     {"513"}},
    {"RetiradaExteriorValida", false, false,
     [](N& n, C&, D) {
       n.Retirada.UF = "EX";
       // The same place with 9999999 passes. Neither 276 nor 277 is reported for it, so this code
       // is not held to the check digit and state rules.
       n.Retirada.cMun = 9999999;
       n.Retirada.xMun = "EXTERIOR";
     },
     {}},
    {"RetiradaDigito", false, false,
     [](N& n, C&, D) {
       n.Retirada.UF = "SP";
       // The right code is 3550308; with 9 as the last digit the check digit no longer fits. The
       // prefix 35 still belongs to SP, so 277 stays quiet.
       n.Retirada.cMun = 3550309;
       n.Retirada.xMun = "SAO PAULO";
     },
     {"276"}},
    {"RetiradaOutraUF", false, false,
     [](N& n, C&, D) {
       // The first two digits of a municipality code are its state, 35 for SP and 33 for RJ, so
       // the code below does not belong to this UF.
       n.Retirada.UF = "RJ";
       n.Retirada.cMun = 3550308;
     },
     {"277"}},
    {"EntregaExterior", false, false,
     [](N& n, C&, D) {
       // The delivery place follows the same rules as the pickup place, with 515, 278 and 279
       // instead of 513, 276 and 277.
       n.Entrega.UF = "EX";
       n.Entrega.cMun = 3550308;
     },
     {"515"}},
    {"EntregaDigito", false, false,
     [](N& n, C&, D) {
       n.Entrega.UF = "SP";
       n.Entrega.cMun = 3550309;
       n.Entrega.xMun = "SAO PAULO";
     },
     {"278"}},
    {"EntregaOutraUF", false, false,
     [](N& n, C&, D) {
       // The UF is what turns these checks on: the EntregaSemUF row below fills in only the
       // municipality, and passes.
       n.Entrega.UF = "RJ";
       n.Entrega.cMun = 3550308;
     },
     {"279"}},
    {"EntregaSemUF", false, false, [](N& n, C&, D) { n.Entrega.cMun = 3304557; }, {}},
    {"CNPJTransportador", false, false, [](N& n, C&, D) { n.Transp.Transporta.CNPJCPF = "46377222000120"; }, {"542"}},
    {"CPFTransportador", false, false, [](N& n, C&, D) { n.Transp.Transporta.CNPJCPF = "12345678900"; }, {"543"}},
    {"Transportador12Digitos", false, false, [](N& n, C&, D) { n.Transp.Transporta.CNPJCPF = "123456789012"; }, {}},
    {"UFTransportador", false, false, [](N& n, C&, D) { n.Transp.Transporta.UF = ""; }, {"559"}},
    {"IETransportador", false, false, [](N& n, C&, D) { n.Transp.Transporta.IE = "123"; }, {"544"}},
    {"DestinatarioCPFSemCNPJ", false, false, [](N& n, C&, D) { n.Dest.CNPJCPF = "52998224725"; }, {}},

    // NFC-e.
    {"NFCeSaida", true, false, [](N& n, C&, D) { n.Ide.dSaiEnt = n.Ide.dEmi; }, {"705"}},
    {"NFCeEntrada", true, false, [](N& n, C&, D) { n.Ide.tpNF = tnEntrada; }, {"706"}},
    {"NFCeInterestadual", true, false, [](N& n, C&, D) { n.Ide.idDest = doInterestadual; }, {"707"}},
    {"NFCeDanfe", true, false, [](N& n, C&, D) { n.Ide.tpImp = tiRetrato; }, {"709"}},
    {"NFCeOffLineSP", true, true,
     [](N& n, C&, D) {
       // Offline emission depends on the state: the SP emitter gets 712, and the RJ emitter of the
       // next row does not.
       n.Ide.tpEmis = teOffLine;
       // Keeps 557 out, as in the contingency rows of the NF-e.
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
     },
     {"712"}},
    {"NFCeOffLineRJ", true, true,
     [](N& n, C&, D) {
       n.Ide.tpEmis = teOffLine;
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
       // Only the UF moves to RJ. The two municipality codes and the IE are still those of SP,
       // hence 271, 273 and 209, but there is no 712.
       n.Emit.EnderEmit.UF = "RJ";
     },
     {"271", "273", "209"}},
    {"NFCeSCAN", true, true, [](N& n, C&, D) { n.Ide.tpEmis = teSCAN; }, {"570", "782"}},
    {"NFCeSVC", true, true, [](N& n, C&, D) { n.Ide.tpEmis = teSVCAN; }, {"570", "783"}},
    {"NFCeFinalidade", true, false, [](N& n, C&, D) { n.Ide.finNFe = fnComplementar; }, {"715"}},
    {"NFCeConsumidorFinal", true, false, [](N& n, C&, D) { n.Ide.indFinal = cfNao; }, {"716"}},
    {"NFCeNaoPresencial", true, false, [](N& n, C&, D) { n.Ide.indPres = pcInternet; }, {"717"}},
    {"NFCeReferencia", true, false, [](N& n, C&, D) { n.Ide.NFref.New()->refNFe = kChave; }, {"708"}},
    {"NFCeIEST", true, false, [](N& n, C&, D) { n.Emit.IEST = "123"; }, {"718"}},
    {"NFCeDomicilioSemEndereco", true, false,
     [](N& n, C&, D) {
       // Home delivery needs both a carrier and an address. Here the carrier is complete and the
       // street is missing, so 787 comes alone.
       n.Ide.indPres = pcEntregaDomicilio;
       n.Transp.Transporta.CNPJCPF = "46377222000129";
       n.Transp.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
     },
     {"787"}},
    {"NFCeDomicilio", true, false,
     [](N& n, C&, D) {
       n.Ide.indPres = pcEntregaDomicilio;
       // Freight and carrier data are accepted with home delivery. The NFCeFrete row sets this
       // same value on an ordinary sale and gets 753.
       n.Transp.modFrete = mfContaEmitente;
       n.Transp.Transporta.CNPJCPF = "46377222000129";
       n.Transp.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
       n.Dest.EnderDest.xLgr = "RUA DAS ROSAS";
     },
     {}},
    {"NFCeDomicilioSemNomeDoTransportador", true, false,
     [](N& n, C&, D) {
       n.Ide.indPres = pcEntregaDomicilio;
       // A CNPJ without the carrier's name is not enough. The next row leaves out the other half,
       // the document, and gets the same 786.
       n.Transp.Transporta.CNPJCPF = "46377222000129";
       n.Dest.EnderDest.xLgr = "RUA DAS ROSAS";
     },
     {"786"}},
    {"NFCeDomicilioSemDocumentoDoTransportador", true, false,
     [](N& n, C&, D) {
       n.Ide.indPres = pcEntregaDomicilio;
       n.Transp.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
       // The street may stand in the delivery group instead of the recipient's address: 787 is not
       // reported.
       n.Entrega.xLgr = "RUA DAS ROSAS";
     },
     {"786"}},
    {"NFCeContribuinte", true, false, [](N& n, C&, D) { n.Dest.indIEDest = inContribuinte; }, {"789"}},
    {"NFCeIEDestinatario", true, false, [](N& n, C&, D) { n.Dest.IE = "123"; }, {"729"}},
    {"NFCeSuframa", true, false, [](N& n, C&, D) { n.Dest.ISUF = "123"; }, {"730"}},
    {"NFCeFrete", true, false, [](N& n, C&, D) { n.Transp.modFrete = mfContaEmitente; }, {"753"}},
    {"NFCeTransportador", true, false, [](N& n, C&, D) { n.Transp.Transporta.xMun = "JUNDIAI"; }, {"754"}},
    {"NFCeRetencao", true, false, [](N& n, C&, D) { n.Transp.retTransp.cMunFG = 3550308; }, {"755"}},
    {"NFCeVeiculoSoRNTC", true, false, [](N& n, C&, D) { n.Transp.veicTransp.RNTC = "123"; }, {"756"}},
    {"NFCeReboqueEVagao", true, false,
     [](N& n, C&, D) {
       // Trailer and wagon belong to separate rules, and each adds its own line.
       n.Transp.Reboque.New()->placa = "ABC1234";
       n.Transp.vagao = "V1";
     },
     {"757", "758"}},
    {"NFCeBalsa", true, false, [](N& n, C&, D) { n.Transp.balsa = "B1"; }, {"759"}},
    {"NFCeDescontoDaFatura", true, false, [](N& n, C&, D) { n.Cobr.Fat.vDesc = Currency(10); }, {"760"}},
    {"NFCeSemPagamento", true, false,
     [](N& n, C&, D) {
       // With no payment the sum is 0, below the total of 50, so 865 follows 769.
       n.pag.Clear();
       // The change is cleared too, as there is no payment left to give change from.
       n.pag.vTroco = Currency(0);
     },
     {"769", "865"}},
    {"NFCeCompra", true, false, [](N& n, C&, D) { n.compra.xPed = "P1"; }, {"762"}},
    {"NFCeCana", true, false, [](N& n, C&, D) { n.cana.fordia.New()->dia = 1; }, {"763"}},

    // NF-e.
    {"SaidaMuitoAdiante", false, false, [](N& n, C&, D agora) { n.Ide.dSaiEnt = agora + 31; }, {"504"}},
    {"SaidaMuitoAtras", false, false, [](N& n, C&, D agora) { n.Ide.dSaiEnt = agora - 31; }, {"505", "506"}},
    {"SaidaAntesDaEmissao", false, false, [](N& n, C&, D) { n.Ide.dSaiEnt = n.Ide.dEmi - kMinuto; }, {"506"}},
    {"NFeDanfe", false, false, [](N& n, C&, D) { n.Ide.tpImp = tiNFCe; }, {"710"}},
    {"NFeOffLine", false, true,
     [](N& n, C&, D) {
       // An NF-e gets 711 for offline emission, not the 712 of the NFC-e rows, although the
       // emitter is in SP here as well.
       n.Ide.tpEmis = teOffLine;
       n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
     },
     {"711"}},
    {"ComplementarSemReferencia", false, false, [](N& n, C&, D) { n.Ide.finNFe = fnComplementar; }, {"254"}},
    {"ComplementarDuasReferencias", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnComplementar;
       // One reference is required and a second is one too many. The row before this has none and
       // gets 254.
       n.Ide.NFref.New()->refNFe = kChave;
       n.Ide.NFref.New()->refNFe = kChave;
     },
     {"255"}},
    {"ComplementarDePapelDeOutroCNPJ", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnComplementar;
       // The state is the emitter's own, 35, and the CNPJ is another, so only 269 applies.
       n.Ide.NFref.New()->RefNF = RefPapel("46377222000129", 35);
     },
     {"269"}},
    {"ComplementarDeOutraUF", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnComplementar;
       // The reverse of the row above: the emitter's own CNPJ, but state 33 instead of 35.
       n.Ide.NFref.New()->RefNF = RefPapel("11222333000181", 33);
     },
     {"678"}},
    {"ComplementarPorChave", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnComplementar;
       // A single reference by access key is enough: none of 254, 255, 269 and 678 is reported.
       n.Ide.NFref.New()->refNFe = kChave;
     },
     {}},
    {"DevolucaoSemReferencia", false, false, [](N& n, C&, D) { n.Ide.finNFe = fnDevolucao; }, {"321", "871"}},
    {"NFeEntregaDomicilio", false, false, [](N& n, C&, D) { n.Ide.indPres = pcEntregaDomicilio; }, {"794"}},
    {"CPFDestinatario", false, false, [](N& n, C&, D) { n.Dest.CNPJCPF = "12345678901"; }, {"237"}},
    {"InterestadualSemDocumento", false, false,
     [](N& n, C&, D) {
       // The recipient stays in SP, the emitter's own state, so the missing document is joined by
       // 772.
       n.Ide.idDest = doInterestadual;
       n.Dest.CNPJCPF = "";
     },
     {"721", "772"}},
    {"InternaComEstrangeiro", false, false,
     [](N& n, C&, D) {
       n.Dest.idEstrangeiro = "AB123";
       // Rule 723 is about the pair: a foreign id in an internal sale and a buyer who is not the
       // final consumer.
       n.Ide.indFinal = cfNao;
     },
     {"723"}},
    {"SemNomeDoDestinatario", false, false, [](N& n, C&, D) { n.Dest.xNome = " "; }, {"724"}},
    {"SemEnderecoDoDestinatario", false, false, [](N& n, C&, D) { n.Dest.EnderDest.xLgr = ""; }, {"726"}},
    {"ExteriorComMunicipio", false, false,
     [](N& n, C&, D) {
       n.Dest.EnderDest.UF = "EX";
       // idDest is still internal in this row, so 509 goes by the recipient's UF and not by the
       // destination of the operation.
       n.Dest.EnderDest.cMun = 1234567;
     },
     {"509"}},
    {"ExteriorValido", false, false, [](N& n, C&, D) { Estrangeiro(n, doExterior); }, {}},
    {"ExteriorInterestadual", false, false, [](N& n, C&, D) { Estrangeiro(n, doInterestadual); }, {"721", "771"}},
    {"ExteriorComUFBrasileira", false, false, [](N& n, C&, D) { n.Ide.idDest = doExterior; }, {"727"}},
    {"InternaNaoPresencialOutraUF", false, false,
     [](N& n, C&, D) {
       n.Dest.EnderDest.UF = "RJ";
       n.Dest.EnderDest.cMun = 3304557;
       // Rule 773 is for sales not made in person, so the kind of presence must change along with
       // the UF.
       n.Ide.indPres = pcInternet;
     },
     {"773"}},
    {"ExteriorContribuinte", false, false,
     [](N& n, C&, D) {
       Estrangeiro(n, doExterior);
       // Must come after Estrangeiro, which sets inNaoContribuinte and would undo it.
       n.Dest.indIEDest = inContribuinte;
     },
     {"790"}},
    {"Versao310ComPagamento", false, false, [](N& n, C&, D) { n.infNFe.SetVersao(3.10); }, {"768"}},
    {"Versao310SemBilling", false, false,
     [](N& n, C&, D) {
       n.infNFe.SetVersao(3.10);
       // In 3.10 an NF-e must have no payments, or 768 is reported as in the row above.
       n.pag.Clear();
       // A discount above the invoice value gives 895 and 896 in 4.00, and the indPres on the next
       // line gives 864. In 3.10 the same values bring no message.
       n.Cobr.Fat.vDesc = Currency(500);
       n.Ide.indPres = pcPresencialForaEstabelecimento;
     },
     {}},
    {"NFeSemPagamento", false, false, [](N& n, C&, D) { n.pag.Clear(); }, {"7690"}},
    {"ForaDoEstabelecimentoSemReferencia", false, false,
     [](N& n, C&, D) { n.Ide.indPres = pcPresencialForaEstabelecimento; }, {"864"}},
    {"InterestadualComVeiculo", false, false,
     [](N& n, C&, D) {
       n.Ide.idDest = doInterestadual;
       // The recipient moves to RJ together with idDest, otherwise 772 would be added.
       n.Dest.EnderDest.UF = "RJ";
       n.Dest.EnderDest.cMun = 3304557;
       // The trailer is what 868 objects to in an interstate sale.
       n.Transp.Reboque.New()->placa = "ABC1234";
     },
     {"868"}},
    {"DescontoMaiorQueFatura", false, false, [](N& n, C&, D) { n.Cobr.Fat.vDesc = Currency(200); }, {"895", "896"}},
    {"LiquidoDaFatura", false, false, [](N& n, C&, D) { n.Cobr.Fat.vLiq = Currency(90); }, {"896"}},
    {"ParcelaSemNumero", false, false, [](N& n, C&, D) { n.Cobr.Dup.Items(0)->nDup = ""; }, {"857"}},
    {"ParcelaSemVencimento", false, false, [](N& n, C&, D) { n.Cobr.Dup.Items(0)->dVenc = 0; }, {"894", "867"}},
    {"ParcelasForaDeOrdem", false, false,
     [](N& n, C&, D) {
       n.Cobr.Dup.Items(0)->dVenc = n.Ide.dEmi + 10;
       // Both dates are after the emission, so 894 stays quiet, but 5 days after an instalment at
       // 10 days breaks the rising order.
       n.Cobr.Dup.Items(1)->dVenc = n.Ide.dEmi + 5;
     },
     {"867"}},
    {"ParcelasAbaixoDaFatura", false, false, [](N& n, C&, D) { n.Cobr.Dup.Items(1)->vDup = Currency(40); }, {"872"}},
    {"ParcelasAcimaDaFatura", false, false, [](N& n, C&, D) { n.Cobr.Dup.Items(1)->vDup = Currency(60); }, {}},
    {"DevolucaoSemRegrasDaFatura", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnDevolucao;
       // A return has demands of its own, a reference (321) and the payment type for no payment
       // (871). Both are met here so that nothing else shows.
       n.Ide.NFref.New()->refNFe = kChave;
       n.pag.Items(0)->tPag = fpSemPagamento;
       // The discount of 500 and the empty nDup would give 895, 896 and 857 in a normal NF-e. A
       // return is not held to the invoice and instalment rules.
       n.Cobr.Fat.vDesc = Currency(500);
       n.Cobr.Dup.Items(0)->nDup = "";
     },
     {}},
    {"AutorizadoSemDocumento", false, false, [](N& n, C&, D) { n.autXML.New()->CNPJCPF = ""; }, {"325"}},
    {"AutorizadoCNPJ", false, false, [](N& n, C&, D) { n.autXML.New()->CNPJCPF = "11222333000180"; }, {"323"}},

    // Items.
    {"NCMIncompleto", false, false, [](N& n, C&, D) { I1(n).Prod.NCM = "6109"; }, {"777:1"}},
    {"NFCeCFOPInterestadual", true, false, [](N& n, C&, D) { I1(n).Prod.CFOP = "6102"; }, {"725:1"}},
    {"NFCeCFOPComPonto", true, false, [](N& n, C&, D) { I1(n).Prod.CFOP = "5.101"; }, {}},
    {"NFCeCFOPSubstituicao", true, false, [](N& n, C&, D) { I1(n).Prod.CFOP = "5405"; }, {}},
    {"NFCeCFOPImportacao", true, false, [](N& n, C&, D) { I1(n).Prod.CFOP = "3102"; }, {"725:1", "743:1"}},
    {"ImportacaoSemRegra610", false, false,
     [](N& n, C&, D) {
       I1(n).Prod.CFOP = "3102";
       // The values add up to 100 and the total says 101. With the import CFOP 3102 rule 610 is
       // not reported, while the TotalDaNota row makes the same change alone and gets it.
       n.Total.ICMSTot.vNF = Currency(101);
     },
     {}},
    {"NFCeItemForaDoTotal", true, false, [](N& n, C&, D) { I1(n).Prod.IndTot = itNaoSomaTotalNFe; },
     {"774:1", "564", "610"}},
    {"NFCeVeiculo", true, false, [](N& n, C&, D) { I1(n).Prod.veicProd.chassi = "9BWZZZ377VT004251"; }, {"736:1"}},
    {"NFCeMedicamento", true, false, [](N& n, C&, D) { I1(n).Prod.med.New(); }, {"737:1"}},
    {"NFCeArma", true, false, [](N& n, C&, D) { I1(n).Prod.arma.New(); }, {"738:1"}},
    {"NFCeRECOPI", true, false, [](N& n, C&, D) { I1(n).Prod.nRECOPI = "123"; }, {"348:1"}},
    {"NFCeCST50", true, false, [](N& n, C&, D) { I1(n).Imposto.ICMS.CST = cst50; }, {"766:1"}},
    {"NFCeCST51", true, false, [](N& n, C&, D) { I1(n).Imposto.ICMS.CST = cst51; }, {"740:1"}},
    {"NFCePartilha", true, false, [](N& n, C&, D) { I1(n).Imposto.ICMS.CST = cstPart90; }, {"741:1"}},
    {"NFCeIPI", true, false, [](N& n, C&, D) { I1(n).Imposto.IPI.cEnq = "999"; }, {"742:1"}},
    {"NFCeII", true, false,
     [](N& n, C&, D) {
       // Filling vIOF is enough for the group to count as present. vII is left alone, so the total
       // checked by 601 still agrees.
       I1(n).Imposto.II.vIOF = Currency(1);
     },
     {"743:1"}},
    {"NFCePISST", true, false, [](N& n, C&, D) { I1(n).Imposto.PISST.qBCProd = Currency(1); }, {"746:1"}},
    {"NFCeCOFINSST", true, false, [](N& n, C&, D) { I1(n).Imposto.COFINSST.vBC = Currency(1); }, {"749:1"}},
    {"GLPSemPartida", false, false, [](N& n, C&, D) { GLP(I1(n).Prod, 10, Currency(0), "KG"); }, {"856:1"}},
    {"GLPValido", false, false, [](N& n, C&, D) { GLP(I1(n).Prod, 10, Currency(10), "kg"); }, {}},
    {"GLPUnidade", false, false, [](N& n, C&, D) { GLP(I1(n).Prod, 10, Currency(10), "UN"); }, {"854:1"}},
    {"GLPPercentuais", false, false, [](N& n, C&, D) { GLP(I1(n).Prod, 9, Currency(10), "KG"); }, {"855:1"}},
    {"PercentuaisForaDoGLP", false, false,
     [](N& n, C&, D) {
       I1(n).Prod.comb.cProdANP = 320102001;
       // The product code above is not the one of GLP, so the gas shares may not be filled in.
       I1(n).Prod.comb.pGNn = Currency(5);
     },
     {"461:1"}},
    {"ICMSDifereDaAliquota", false, false,
     [](N& n, C&, D) {
       I1(n).Imposto.ICMS.vICMS = Currency::Parse("9.02");
       // The total is raised with the item, otherwise 532 would be added to the list.
       n.Total.ICMSTot.vICMS = Currency::Parse("9.02");
     },
     {"528:1"}},
    {"ICMSDentroDaTolerancia", false, false,
     [](N& n, C&, D) {
       // 9.01 is accepted and the 9.02 of the row above is not, so the comparison with base times
       // rate allows a small rounding difference.
       I1(n).Imposto.ICMS.vICMS = Currency::Parse("9.01");
       n.Total.ICMSTot.vICMS = Currency::Parse("9.01");
     },
     {}},
    {"ComplementarSemRegra528", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnComplementar;
       n.Ide.NFref.New()->refNFe = kChave;
       // 5.00 is far below the accepted 9.01, but a complementary note is not held to 528. The
       // total follows the item to keep 532 quiet.
       I1(n).Imposto.ICMS.vICMS = Currency(5);
       n.Total.ICMSTot.vICMS = Currency(5);
     },
     {}},
    {"Suframa", false, false, [](N& n, C&, D) { I1(n).Imposto.ICMS.motDesICMS = mdiSuframa; }, {"625:1"}},
    {"ISSQNSemInscricaoMunicipal", false, false, [](N& n, C&, D) { I1(n).Imposto.ISSQN.cMunFG = 3550308; },
     {"530:1"}},
    {"MunicipioDoISSQN", false, false,
     [](N& n, C&, D) {
       // With the municipal registration filled in, 530 is out of the way and 287 is seen alone.
       n.Emit.IM = "12345";
       I1(n).Imposto.ISSQN.cMunFG = 3550309;
     },
     {"287:1"}},
    {"GTINErrado", false, false,
     [](N& n, C&, D) {
       // A wrong check digit fails the prefix rule as well, so one bad number gives two messages.
       I1(n).Prod.cEAN = kGTINErrado;
       // Filled in because a cEAN without its cEANTrib gives 885.
       I1(n).Prod.cEANTrib = kGTIN;
     },
     {"611:1", "882:1"}},
    {"GTINComPrefixoInvalido", false, false,
     [](N& n, C&, D) {
       // Here the digit is right and only the prefix is wrong, so 611 is absent.
       I1(n).Prod.cEAN = kGTINPrefixo;
       I1(n).Prod.cEANTrib = kGTIN;
     },
     {"882:1"}},
    {"GTINSemOTributavel", false, false, [](N& n, C&, D) { I1(n).Prod.cEAN = kGTIN; }, {"885:1"}},
    {"GTINTributavelErrado", false, false,
     [](N& n, C&, D) {
       I1(n).Prod.cEAN = kGTIN;
       // The same fault on the other field: 612 and 884 take the place of 611 and 882.
       I1(n).Prod.cEANTrib = kGTINErrado;
     },
     {"612:1", "884:1"}},
    {"GTINTributavelComPrefixoInvalido", false, false,
     [](N& n, C&, D) {
       I1(n).Prod.cEAN = kGTIN;
       // Only the prefix is wrong, so 612 is absent.
       I1(n).Prod.cEANTrib = kGTINPrefixo;
     },
     {"884:1"}},
    {"GTINTributavelSemOComercial", false, false, [](N& n, C&, D) { I1(n).Prod.cEANTrib = kGTIN; }, {"886:1"}},
    {"GTINVazio", false, false, [](N& n, C&, D) { I1(n).Prod.cEAN = ""; }, {"889:1"}},
    {"GTINVazioComTributavel", false, false,
     [](N& n, C&, D) {
       // This breaks two rules, a cEANTrib without its cEAN (886) and no cEAN at all (889), and
       // 886 is reported first.
       I1(n).Prod.cEAN = "";
       I1(n).Prod.cEANTrib = kGTIN;
     },
     {"886:1", "889:1"}},
    {"GTINsValidos", false, false,
     [](N& n, C&, D) {
       I1(n).Prod.cEAN = kGTIN;
       I1(n).Prod.cEANTrib = kGTIN;
     },
     {}},
    {"EscalaNaoRelevanteSemFabricante", false, false, [](N& n, C&, D) { I1(n).Prod.indEscala = ieNaoRelevante; },
     {"879:1"}},
    {"CNPJDoFabricante", false, false, [](N& n, C&, D) { I1(n).Prod.CNPJFab = "11222333000180"; }, {"489:1"}},
    {"LotesFabricadoDepoisEVencidoAntes", false, false,
     [](N& n, C&, D) {
       TRastroCollectionItem& depois = *I1(n).Prod.rastro.New();
       // One day after the emission is still in the future for a clock that stands one minute past
       // it, which gives 877.
       depois.dFab = n.Ide.dEmi + 1;
       depois.dVal = n.Ide.dEmi + 100;
       TRastroCollectionItem& vencido = *I1(n).Prod.rastro.New();
       vencido.dFab = n.Ide.dEmi - 10;
       // This batch was made 10 days before the emission and expired 20 days before it, so its
       // validity ends before it was made: 870.
       vencido.dVal = n.Ide.dEmi - 20;
     },
     {"877:1", "870:1"}},
    {"MedicamentoSemRastro", false, false,
     [](N& n, C&, D) {
       // Two medicines and no batch: 873 is reported for each medicine, both times with item
       // number 1.
       I1(n).Prod.med.New()->cProdANVISA = "1234567890123";
       I1(n).Prod.med.New()->cProdANVISA = "1234567890124";
     },
     {"873:1", "873:1"}},
    {"InterestadualNaPropriaUF", false, false, [](N& n, C&, D) { n.Ide.idDest = doInterestadual; }, {"772"}},
    {"InterestadualConsumidoEmOutraUF", false, false,
     [](N& n, C&, D) {
       n.Ide.idDest = doInterestadual;
       I1(n).Prod.comb.cProdANP = 320102001;
       // The recipient is in SP, which would give 772 in an interstate sale. Fuel consumed in
       // another state lifts that rule.
       I1(n).Prod.comb.UFcons = "RJ";
     },
     {}},
    {"InterestadualConsumidoEmOutraUF310", false, false,
     [](N& n, C&, D) {
       // The same change in 3.10 still gives 772, so the exception for fuel depends on the
       // version. The payments go because 3.10 refuses them in an NF-e.
       n.infNFe.SetVersao(3.10);
       n.pag.Clear();
       n.Ide.idDest = doInterestadual;
       I1(n).Prod.comb.cProdANP = 320102001;
       I1(n).Prod.comb.UFcons = "RJ";
     },
     {"772"}},
    {"ServicoSemISSQN", false, false,
     [](N& n, C&, D) {
       TDetCollectionItem& s = *n.Det.Items(1);
       // NCM 00 alone marks the item as a service. Its ISSQN group stays empty, so neither 530 nor
       // 287 is reported.
       s.Prod.NCM = "00";
       // The 50 of the second item leaves the product total, which falls from 100 to 50, and goes
       // to vServ below.
       n.Total.ICMSTot.vProd = Currency(50);
       // PIS and COFINS are divided in the same way: 0.83 and 3.80 for the item under ICMS, and as
       // much again for the service.
       n.Total.ICMSTot.vPIS = Currency::Parse("0.83");
       n.Total.ICMSTot.vCOFINS = Currency::Parse("3.80");
       n.Total.ISSQNtot.vPIS = Currency::Parse("0.83");
       n.Total.ISSQNtot.vCOFINS = Currency::Parse("3.80");
       n.Total.ISSQNtot.vServ = Currency(50);
     },
     {}},
    {"ServicoNoAjusteSomaOProduto", false, false,
     [](N& n, C&, D) {
       // In an adjustment note the service still counts in the product total, so vProd is not
       // lowered to 50 as in the row above and vServ is not filled in.
       n.Ide.finNFe = fnAjuste;
       n.Det.Items(1)->Prod.NCM = "00";
       // The split of PIS and COFINS between goods and services applies here too.
       n.Total.ICMSTot.vPIS = Currency::Parse("0.83");
       n.Total.ICMSTot.vCOFINS = Currency::Parse("3.80");
       n.Total.ISSQNtot.vPIS = Currency::Parse("0.83");
       n.Total.ISSQNtot.vCOFINS = Currency::Parse("3.80");
     },
     {}},
    {"ItemForaDoTotal", false, false, [](N& n, C&, D) { n.Det.Items(1)->Prod.IndTot = itNaoSomaTotalNFe; },
     {"564", "602", "603", "610"}},

    // Totals.
    {"TotalBC", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vBC = Currency(49); }, {"531"}},
    {"TotalICMS", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vICMS = Currency(8); }, {"532"}},
    {"TotalDesonerado", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vICMSDeson = Currency(1); }, {"795"}},
    {"TotalBCST", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vBCST = Currency(1); }, {"533"}},
    {"TotalST", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vST = Currency(1); }, {"534"}},
    {"TotalProdutos", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vProd = Currency(99); }, {"564"}},
    {"TotalFrete", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vFrete = Currency(1); }, {"535"}},
    {"TotalSeguro", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vSeg = Currency(1); }, {"536"}},
    {"TotalDesconto", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vDesc = Currency(1); }, {"537"}},
    {"TotalII", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vII = Currency(1); }, {"601"}},
    {"TotalIPI", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vIPI = Currency(1); }, {"538"}},
    {"TotalPIS", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vPIS = Currency(1); }, {"602"}},
    {"TotalCOFINS", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vCOFINS = Currency(1); }, {"603"}},
    {"TotalOutros", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vOutro = Currency(1); }, {"604"}},
    {"TotalPISServicos", false, false, [](N& n, C&, D) { n.Total.ISSQNtot.vPIS = Currency(1); }, {"608"}},
    {"TotalCOFINSServicos", false, false, [](N& n, C&, D) { n.Total.ISSQNtot.vCOFINS = Currency(1); }, {"609"}},
    {"TotalFCP", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vFCP = Currency(1); }, {"861"}},
    {"TotalFCPST", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vFCPST = Currency(1); }, {"862"}},
    {"TotalFCPSTRetido", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vFCPSTRet = Currency(1); }, {"859"}},
    {"TotalIPIDevolvido", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vIPIDevol = Currency(1); }, {"863"}},
    {"NFCeSemRegrasDoFCPST", true, false,
     [](N& n, C&, D) {
       // In an NF-e these three differences give 862, 859 and 863. An NFC-e with the same totals
       // passes.
       n.Total.ICMSTot.vFCPST = Currency(1);
       n.Total.ICMSTot.vFCPSTRet = Currency(1);
       n.Total.ICMSTot.vIPIDevol = Currency(1);
     },
     {}},
    {"TotalDaNota", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vNF = Currency(101); }, {"610"}},
    {"TotalTributos", false, false, [](N& n, C&, D) { n.Total.ICMSTot.vTotTrib = Currency(1); }, {"685"}},
    {"DesoneradoForaDoTotal", false, false,
     [](N& n, C&, D) {
       I1(n).Imposto.ICMS.vICMSDeson = Currency(10);
       // Item and total agree, so 795 stays quiet. The note total is still 100: the exempted 10
       // need not be subtracted.
       n.Total.ICMSTot.vICMSDeson = Currency(10);
     },
     {}},
    {"DesoneradoDescontado", false, false,
     [](N& n, C&, D) {
       I1(n).Imposto.ICMS.vICMSDeson = Currency(10);
       n.Total.ICMSTot.vICMSDeson = Currency(10);
       // Subtracting the exempted amount is accepted too: 100 - 10 = 90.
       n.Total.ICMSTot.vNF = Currency(90);
       n.pag.Items(0)->vPag = Currency(90);
       // Payment and invoice follow the new total: 90 original less no discount is 90 net, and the
       // instalments are 50 + 40.
       n.Cobr.Fat.vOrig = n.Cobr.Fat.vLiq = Currency(90);
       n.Cobr.Dup.Items(1)->vDup = Currency(40);
     },
     {}},
    {"DesoneradoDuasVezes", false, false,
     [](N& n, C&, D) {
       I1(n).Imposto.ICMS.vICMSDeson = Currency(10);
       n.Total.ICMSTot.vICMSDeson = Currency(10);
       // Adding the 10 is not accepted: 110 is neither the 100 nor the 90 of the two rows above.
       n.Total.ICMSTot.vNF = Currency(110);
       n.pag.Items(0)->vPag = Currency(110);
     },
     {"610"}},

    // Payments.
    {"NFCeMeioSemPagamento", true, false,
     [](N& n, C&, D) {
       // Both payments are of the no-payment type, yet 899 appears once. Rule 871 differs in this
       // and reports each payment, as DevolucaoComDoisPagamentos shows.
       n.pag.Items(0)->tPag = fpSemPagamento;
       n.pag.Items(1)->tPag = fpSemPagamento;
     },
     {"899"}},
    {"NFCePagamentoMenor", true, false,
     [](N& n, C&, D) {
       n.pag.Items(1)->vPag = Currency(5);
       // The change is cleared, so a payment sum below the total of 50 is all that is wrong.
       n.pag.vTroco = Currency(0);
     },
     {"865"}},
    {"NFCeTrocoCerto", true, false,
     [](N& n, C&, D) {
       n.pag.Clear();
       n.pag.New()->vPag = Currency(100);
       // 100 paid for a note of 50 needs exactly 50 in change.
       n.pag.vTroco = Currency(50);
     },
     {}},
    {"NFCeSemTroco", true, false,
     [](N& n, C&, D) {
       n.pag.Clear();
       n.pag.New()->vPag = Currency(100);
       // Overpaying with no change at all is 866 and not 869, which is for change of the wrong
       // amount.
       n.pag.vTroco = Currency(0);
     },
     {"866"}},
    {"NFCeTrocoErrado", true, false,
     [](N& n, C&, D) {
       n.pag.Clear();
       n.pag.New()->vPag = Currency(100);
       // Some change is given, but 100 - 40 leaves 60 and the note is worth 50.
       n.pag.vTroco = Currency(40);
     },
     {"869"}},
    {"DevolucaoComDoisPagamentos", false, false,
     [](N& n, C&, D) {
       n.Ide.finNFe = fnDevolucao;
       n.Ide.NFref.New()->refNFe = kChave;
       n.pag.Clear();
       // Neither payment is given the type for no payment, so each one gets its own 871.
       n.pag.New()->vPag = Currency(50);
       n.pag.New()->vPag = Currency(50);
     },
     {"871", "871"}},
    {"NFCe310PagamentoDentroDeUmReal", true, false,
     [](N& n, C&, D) {
       n.infNFe.SetVersao(3.10);
       n.pag.Clear();
       // In 3.10 the payments may differ from the total by up to about one real: 50.90 is 0.90
       // over 50 and passes.
       n.pag.New()->vPag = Currency::Parse("50.90");
     },
     {}},
    {"NFCe310PagamentoAcimaDeUmReal", true, false,
     [](N& n, C&, D) {
       n.infNFe.SetVersao(3.10);
       n.pag.Clear();
       // 51.10 is 1.10 over the total and falls outside that margin.
       n.pag.New()->vPag = Currency::Parse("51.10");
     },
     {"767"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name of the case. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TCaso& caso, std::ostream* os) { *os << caso.nome; }

// Joins the Regras fixture with a parameter, so each row of kCasos runs with a component, a clock
// and a note list of its own.
class RegraUnica : public Regras, public ::testing::WithParamInterface<TCaso> {};

TEST_P(RegraUnica, GivesExactlyItsMessages) {
  const TCaso& caso = GetParam();
  NotaFiscal& nota = caso.nfce ? NovaNFCe() : NovaNFe();
  // The base note's XML has been generated by now, so after this change the note still carries the
  // key of the unchanged fields.
  caso.mudar(nota.NFe(), nfe_.Configuracoes(), agora_);
  // Done only on request: ChaveNaoConfere needs the key that no longer matches, and DigitoDaChave
  // edits the ID itself, which a new key would replace.
  if (caso.novaChave) nota.GerarXML();
  // The verdict must agree with the list: true exactly when no code is expected.
  EXPECT_EQ(nota.ValidarRegrasdeNegocios(), caso.esperado.empty());
  // Both base notes have the number 123.
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), Esperado(123, caso.esperado));
}

// The last argument takes the test name from the row, so a failing rule can be recognised and run
// by name instead of by index.
INSTANTIATE_TEST_SUITE_P(Casos, RegraUnica, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<TCaso>& info) { return std::string(info.param.nome); });

TEST_F(Regras, EmissionTimeAgainstTheReceptionTime) {
  struct TMomento {
    // Negative values mean that the note was issued before the fixed time.
    double minutos;  // dEmi after the local time
    bool nfce;
    TfscTipoEmissao tpEmis;
    std::vector<std::string> esperado;
  };
  // 30 * 24 * 60 = 43200 minutes.
  const double trintaDias = 30.0 * 24 * 60;
  // The limits are approached from both sides. An NF-e may be 4 minutes ahead but not 6, and may
  // lag by 43195 minutes (30 days less 5 minutes) but not by 43196. An NFC-e may lag by 4 minutes
  // but not by 6; contingency and offline emission are not held to this, while SVC is.
  const TMomento momentos[] = {
      {4, false, teNormal, {}},
      {6, false, teNormal, {"703"}},
      {5 - trintaDias, false, teNormal, {}},
      {5 - trintaDias - 1, false, teNormal, {"228"}},
      {-4, true, teNormal, {}},
      {-6, true, teNormal, {"704"}},
      {-6, true, teSVCAN, {"570", "704", "783"}},
      {-6, true, teContingencia, {}},
      {-6, true, teOffLine, {"712"}},
  };
  for (const TMomento& m : momentos) {
    NotaFiscal& nota = m.nfce ? NovaNFCe() : NovaNFe();
    TNFe& n = nota.NFe();
    // With 6 minutes, for example, a clock at 10:21:30 gives an emission at 10:27:30.
    n.Ide.dEmi = agora_ + m.minutos * kMinuto;
    n.Ide.tpEmis = m.tpEmis;
    // Contingency and offline emission need a justification, and normal emission refuses one with
    // 556. SVC is left without it and gets no message about that.
    if (m.tpEmis != teNormal && m.tpEmis != teSVCAN) n.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
    // The instalments move along with the emission, 30 days after it, then 60 and so on, to keep
    // the due date rules 894 and 867 quiet. A note without instalments skips the loop.
    for (int i = 0; i < n.Cobr.Dup.Count(); ++i) n.Cobr.Dup.Items(i)->dVenc = n.Ide.dEmi + 30 * (i + 1);
    // Emission date and type are part of the key, so it is built after both are set.
    nota.GerarXML();
    nota.ValidarRegrasdeNegocios();
    EXPECT_EQ(nota.ErroRegrasdeNegocios(), Esperado(123, m.esperado)) << m.minutos << " min, tpEmis " << m.tpEmis;
  }
}

TEST_F(Regras, ContingencyFormsOfTheComponentAndTheNote) {
  NotaFiscal& nota = NovaNFe();
  TConfiguracoesNFe& conf = nfe_.Configuracoes();
  conf.Geral().FormaEmissao = teSVCRS;
  // Component and note name different SVC environments, and this passes: both being SVC is enough,
  // they need not be the same one.
  nota.NFe().Ide.tpEmis = teSVCAN;
  nota.GerarXML();
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nota.ErroRegrasdeNegocios();

  // A note in normal emission while the component works through the SVC gives 713. tpEmis is in
  // the key, hence the new XML.
  nota.NFe().Ide.tpEmis = teNormal;
  nota.GerarXML();
  nota.ValidarRegrasdeNegocios();
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), Esperado(123, {"713"}));

  // With both sides back to normal emission, 713 is gone and only the change on the next line can
  // give a message.
  conf.Geral().FormaEmissao = teNormal;
  // A contingency date is enough for 556, even without a justification. It is not part of the key,
  // so GerarXML is not called again.
  nota.NFe().Ide.dhCont = agora_ - 1;
  nota.ValidarRegrasdeNegocios();
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), Esperado(123, {"556"}));
}

TEST_F(Regras, TheListGivesTheMessagesOfItsFailingNotes) {
  // Starts with some text to show that the call replaces it, even for an empty list, which counts
  // as valid.
  std::string erros = "antes";
  EXPECT_TRUE(nfe_.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, "");

  NovaNFe();
  NotaFiscal& segunda = NovaNFCe();
  // The new number tells the two notes apart in the message. It goes into the key, so the XML is
  // generated again.
  segunda.NFe().Ide.nNF = 124;
  segunda.GerarXML();
  // tpNF is not part of the key, so it can change after GerarXML without bringing in 502.
  segunda.NFe().Ide.tpNF = tnEntrada;
  EXPECT_FALSE(nfe_.NotasFiscais().ValidarRegrasdeNegocios(erros));
  // The list adds one more CR LF after the text of a failing note, and the note that passes
  // contributes nothing.
  EXPECT_EQ(erros, Esperado(124, {"706"}) + "\r\n");
  // Index 0 is the valid NF-e, checked in the same pass.
  EXPECT_EQ(nfe_.NotasFiscais()[0].ErroRegrasdeNegocios(), "");
}

}  // namespace
