/*
 * Holds the program's general settings as one table and loads, checks and saves them by walking
 * it. Each row of Tabela names a setting's group, key, type and default; Carregar converts the
 * stored texts by that type into a map by key, which the typed getters read, and Salvar writes the
 * map back in table order. The two UniDANFE options live in the ini configuration instead, and the
 * operation natures and note texts are loaded outside the table. Salvar does not call Validar, so
 * the caller has to check first.
 */
#include "registry/configuracoes_livres.h"

#include <algorithm>

#include "base/config_ini.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "emission/emissor_nfe_factory.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace configuracoes_livres {

namespace {

using T = TTipoConfig;

// Fills the fields common to every setting. The functions below take a row by value, set a mark
// and return it, so they can be wrapped around this call and around each other.
TConfigLivre Linha(const char* grupo, const char* chave, T tipo, const char* padrao, const char* rotulo,
                   const char* pagina) {
  return {grupo, chave, tipo, padrao, rotulo, pagina};
}
// The mark does not affect loading or saving: Carregar and Salvar treat such a row like the
// others.
TConfigLivre Oculta(TConfigLivre c) {
  c.Oculta = true;
  return c;
}
TConfigLivre Posto(TConfigLivre c) {
  c.Posto = true;
  return c;
}
// manterCaixa has to be given for each secret: the certificate and mail passwords pass true, the
// DeliveryWeb ones false.
TConfigLivre Segredo(TConfigLivre c, bool manterCaixa) {
  c.Segredo = true;
  c.ManterCaixa = manterCaixa;
  return c;
}
TConfigLivre Caixa(TConfigLivre c) {
  c.ManterCaixa = true;
  return c;
}

// The mailbox rows have no built-in value: the first run writes the installation's (TEmailFornecedor).
std::vector<TConfigLivre> Tabela() {
  // Keys must be unique across all groups, because the loaded values and Configuracao go by the
  // key alone; a repeated key would overwrite the earlier row's value. The order counts as well:
  // Salvar writes the ini options when it meets the first "Email" row.
  const char* g = "Geral";
  return {
      Linha("InfoGeral", "AlterarPrecoCompra", T::Booleano, "false", "Alterar Preço de Compra Automaticamente", g),
      Linha("InfoGeral", "BloquearCpfCnpjRepetido", T::Booleano, "false", "Bloquear CPF/CNPJ repetidos", g),
      Linha("InfoGeral", "NaoExigirCpfCnpj", T::Booleano, "false", "Não exigir CPF/CNPJ", g),
      Linha("InfoGeral", "OtimizarListaProdutos", T::Booleano, "false", "Otimizar Consulta de Produtos", g),
      Oculta(Linha("InfoGeral", "ControleDoCaixa", T::Booleano, "false", "Usar Controle do Caixa", g)),
      Oculta(Linha("InfoGeral", "BatimentoDoCaixa", T::Booleano, "false", "Usar Batimento do Caixa", g)),
      Oculta(Linha("InfoGeral", "InformarMotivoDiferenca", T::Booleano, "false", "Informar Motivo da Diferença", g)),
      Linha("InfoGeral", "InformarMotivoCancelamento", T::Booleano, "false",
            "Informar Motivo no Cancelamento na Venda", g),
      Linha("InfoGeral", "PriorizarCredito", T::Booleano, "false", "Priorizar Crédito na Venda Balcão", g),
      Linha("InfoGeral", "ExibirAniversariantes", T::Booleano, "false", "Exibir Aniversariantes na Abertura", g),
      Linha("InfoGeral", "RatearDesconto", T::Booleano, "false", "Ratear Desconto dos Itens", g),
      Oculta(Linha("InfoGeral", "PriorizarPromocao", T::Booleano, "false",
                   "Priorizar Preço Promocional à Tabela de Preços", g)),
      Linha("InfoGeral", "UsarBuscaCpf", T::Booleano, "false", "Usar busca por CPF", g),
      Linha("InfoGeral", "EnviarFechamentoWpp", T::Booleano, "false", "Enviar Fechamento de Caixa pelo WhatsApp", g),
      Linha("InfoGeral", "NumeroAdm", T::Texto, "", "WhatsApp Administrador (Apenas DDD + Número)", g),
      Linha("InfoGeral", "GerarObsAuto", T::Booleano, "true", "Gerar observação automática na venda", g),
      Oculta(Linha("POSTO", "QtdeLoteABS", T::Inteiro, "30", "Qtd. Abast. em Lote", g)),
      Oculta(Linha("Troca", "Ativado", T::Booleano, "false", "Usar cupom de troca", g)),
      Oculta(Linha("Troca", "QtdeDias", T::Inteiro, "0", "Prazo de troca", g)),
      Posto(Linha("POSTO", "CalcPerda", T::Booleano, "false", "Adicionar perdas no cálculo do LMC", g)),
      Posto(Linha("POSTO", "ExibirDadosFrentista", T::Booleano, "false",
                  "Exibir dados do Frentista no Fechamento do caixa", g)),
      Posto(Linha("POSTO", "BloquearAbertCaixaLMCPendente", T::Booleano, "false",
                  "Bloquear abertura de caixa com LMC Pendente", g)),
      Linha("GiroEstoque", "AtivarCalculo", T::Booleano, "false", "Ativar Cálculo do Giro de Estoque", g),
      Linha("GiroEstoque", "TempoEstoque", T::Inteiro, "0", "Tempo Estoque (Dias)", g),
      Caixa(Linha("InfoGeral", "arqConfigUniNFe", T::Texto, "", "Arquivo de configuração UniNFe", "NFe")),
      Linha("InfoGeral", "tpEmissao", T::TipoEmissao, "1", "Tipo", "NFe"),
      Linha("InfoGeral", "dhEntradaContingencia", T::DataHora, "", "", "NFe"),
      Linha("InfoGeral", "motivoContingencia", T::Texto, "", "Motivo Contigência", "NFe"),
      Caixa(Linha("NFe", "pastaSchemas", T::Texto, "", "Pasta de Schemas", "NFe")),
      Linha("NFe", "TipoCertificado", T::Certificado, "1", "", "NFe"),
      Caixa(Linha("NFe", "CaminhoCertificado", T::Texto, "", "Caminho", "NFe")),
      Segredo(Linha("NFe", "SenhaCertificado", T::Texto, "", "Senha", "NFe"), true),
      Linha("NFe", "numeroSerieCertificado", T::Texto, "", "Número de série do certificado", "NFe"),
      Linha("NFe", "httpIndy", T::Booleano, "false", "HTTP Indy", "NFe"),
      Caixa(Linha("Email", "NomeRemetente", T::Texto, "", "Nome Remetente", "Email")),
      Caixa(Linha("Email", "EmailRemetente", T::Texto, "", "Email Remetente", "Email")),
      Caixa(Linha("Email", "UsuarioEmail", T::Texto, "", "Usuário", "Email")),
      Segredo(Linha("Email", "SenhaEmail", T::Texto, "", "Senha", "Email"), true),
      Caixa(Linha("Email", "ServidorSMTP", T::Texto, "", "Servidor SMTP", "Email")),
      Linha("Email", "PortaEmail", T::Inteiro, "587", "Porta", "Email"),
      Linha("Email", "TimeOut", T::Inteiro, "0", "Time Out", "Email"),
      Linha("Email", "tls", T::Booleano, "false", "TLS", "Email"),
      Linha("Email", "ssl", T::Booleano, "false", "SSL", "Email"),
      Linha("Email", "UsarThread", T::Booleano, "false", "Usar Thread", "Email"),
      Linha("DeliveryWeb", "AtivarDeliveryWeb", T::Booleano, "false", "Ativar Delivery Web", "Delivery Web"),
      Linha("DeliveryWeb", "MaquinaDeliveryWeb", T::Texto, "", "Máquina", "Delivery Web"),
      Segredo(Linha("DeliveryWeb", "Chave2Me", T::Texto, "", "Autorização", "Delivery Web"), false),
      Segredo(Linha("DeliveryWeb", "CredencialIfood", T::Texto, "", "Credencial SH", "Delivery Web"), false),
      Segredo(Linha("DeliveryWeb", "SenhaShIfood", T::Texto, "", "Senha SH", "Delivery Web"), false),
      Linha("DeliveryWeb", "UsuarioIfood", T::Texto, "", "Usuário", "Delivery Web"),
      Segredo(Linha("DeliveryWeb", "SenhaIfood", T::Texto, "", "Senha", "Delivery Web"), false),
  };
}

// The whole trimmed text must be a number: " 12 " reads as 12, while "12a", an empty text or a
// number too large for int gives false. After "12a" valor already holds 12, so callers must go by
// the result and not by valor.
bool LerInteiro(const std::string& texto, int& valor) {
  const std::string t = Trim(texto);
  if (t.empty()) return false;
  try {
    size_t n = 0;
    valor = std::stoi(t, &n);
    return n == t.size();
  } catch (const std::exception&) {
    return false;
  }
}

// The stored text as the setting's type; the default when it does not read as one.
Variant Tipado(const TConfigLivre& c, const Variant& armazenado) {
  const std::string padrao = c.Padrao;
  const bool semValor = armazenado.IsNull();
  // Only a missing value takes the default here. A stored empty text stays empty for a text
  // setting, while an integer setting falls back further down because it cannot be read.
  const std::string texto = semValor ? padrao : armazenado.AsString();
  switch (c.Tipo) {
    case T::Booleano:
      try {
        // The text is wrapped in a new Variant so that the conversion always starts from text,
        // whatever type was stored.
        return Variant(Variant(texto).AsBoolean());
      } catch (const std::exception&) {
        return Variant(padrao == "true");
      }
    case T::Inteiro:
    case T::Certificado: {
      int v = 0;
      // A port stored as "abc" becomes 587, and a certificate type of 5 becomes its default 1, as
      // only 0 and 1 are accepted. The second call overwrites whatever the first one left in v.
      if (!LerInteiro(texto, v) || (c.Tipo == T::Certificado && v != 0 && v != 1)) LerInteiro(padrao, v);
      return Variant(int32_t{v});
    }
    case T::TipoEmissao:
      // A stored "6" is kept because the list has that code; "3" is not in it and becomes the
      // default "1".
      return Variant(IndiceDoCodigo(TiposEmissao(), Trim(texto), -1) < 0 ? padrao : Trim(texto));
    case T::Texto:
    case T::DataHora: return Variant(texto);
  }
  return Variant(texto);
}

// An unknown key gives a shared null value and no error, so a misspelt key goes unnoticed at this
// point. The result refers into c and must not outlive it.
const Variant& Valor(const TConfiguracoesLivres& c, const std::string& chave) {
  static const Variant vazio;
  auto it = c.Valores.find(chave);
  return it == c.Valores.end() ? vazio : it->second;
}

// Reads from the group InfoGeral, not from NFe.
std::string TextoNfe(db::TConnection& conexao, const char* chave, const std::string& padrao) {
  return GetConfig("InfoGeral", chave, Variant(padrao), conexao).AsString();
}

// tipo is "E" for the entry list and "S" for the exit list, as Carregar passes them.
std::vector<std::string> Naturezas(db::TConnection& conexao, const char* tipo) {
  return ListaCodigoDescricao(conexao, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY idNatOp",
                              "idNatOp", "descricao", {}, false, {{"tipo", Variant(tipo)}});
}

}  // namespace

// Built on the first call and never changed afterwards, so pointers to its rows stay valid.
const std::vector<TConfigLivre>& Configuracoes() {
  static const std::vector<TConfigLivre> tabela = Tabela();
  return tabela;
}

// Returns null for a key outside the table. Validar uses the result unchecked because its key is
// written in Tabela; removing that row would break it.
const TConfigLivre* Configuracao(const std::string& chave) {
  for (const TConfigLivre& c : Configuracoes())
    if (chave == c.Chave) return &c;
  return nullptr;
}

// Also the list of codes that Tipado accepts: an emission type missing here is loaded as normal
// emission even when it is stored.
const std::vector<std::string>& TiposEmissao() {
  static const std::vector<std::string> tipos = {"[1] Emissão normal", "[6] Contingência SVC-AN",
                                                 "[7] Contingência SVC-RS", "[9] Contingência off-line da NFC-e"};
  return tipos;
}

bool TConfiguracoesLivres::Booleano(const std::string& chave) const { return Valor(*this, chave).AsBoolean(); }
int TConfiguracoesLivres::Inteiro(const std::string& chave) const { return Valor(*this, chave).AsInteger(); }
std::string TConfiguracoesLivres::Texto(const std::string& chave) const { return Valor(*this, chave).AsString(); }

// crt only chooses the default of the additional note text: 1, the Simples Nacional regime, gets
// the standard notice and any other code an empty text.
TConfiguracoesLivres Carregar(db::TConnection& conexao, int crt) {
  TConfiguracoesLivres c;
  for (const TConfigLivre& l : Configuracoes())
    c.Valores[l.Chave] = Tipado(l, GetConfig(l.Grupo, l.Chave, Variant(), conexao));
  c.NaturezasEntrada = Naturezas(conexao, "E");
  c.NaturezasSaida = Naturezas(conexao, "S");
  c.NatOpEnt = TextoNfe(conexao, "NatOpEnt", "0");
  c.NatOpSai = TextoNfe(conexao, "NatOpSai", "0");
  c.Especie = TextoNfe(conexao, "especie", "");
  c.Marca = TextoNfe(conexao, "marca", "");
  c.InfCplNFe = TextoNfe(conexao, "infCplNFe",
                         crt == 1 ? "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A "
                                    "CRÉDITO FISCAL DE ICMS."
                                  : "");
  // Read into a local first, so an unreadable value leaves c.EmissorNFe as it was initialised.
  int emissor = 1;
  if (LerInteiro(GetConfig("NFe", "EmissorNFe", Variant("1"), conexao).AsString(), emissor)) c.EmissorNFe = emissor;
  config::TNFe& ini = TConfigIni::GetInstance().NFE();
  c.UsarUniDANFE = ini.UsarUniDANFE();
  c.CaminhoUniDANFE = ini.CaminhoUniDANFE();
  return c;
}

// Reports only the first problem found, with the key of the field to correct in Campo. The failing
// branches keep the state that Clear leaves and add a message; only the last branch marks success.
TValidacao Validar(const TConfiguracoesLivres& c) {
  TValidacao v;
  v.Resultado.Clear();
  const std::string numero = c.Texto("NumeroAdm");
  // Eleven characters are the two of the DDD and nine of the number. An empty number passes here
  // and is judged by the next branch, which needs it only when the closing is to be sent.
  if (!numero.empty() && Utf8Length(numero) != 11) {
    v.Resultado.Mensage = "O número do Administrador está invalido";
    v.Campo = "NumeroAdm";
  } else if (c.Booleano("EnviarFechamentoWpp") && numero.empty()) {
    // The label comes from the table, so the message quotes the option exactly as it is named
    // there.
    v.Resultado.Mensage = std::string("É obrigatório informar o WhatsApp do Administrador, se a opção \"") +
                          Configuracao("EnviarFechamentoWpp")->Rotulo + "\" estiver marcada";
    // A stock time of 0, the default, is accepted as long as the calculation is off.
    v.Campo = "NumeroAdm";
  } else if (c.Booleano("AtivarCalculo") && c.Inteiro("TempoEstoque") <= 0) {
    v.Resultado.Mensage = "O tempo de duração do estoque deve ser maior que zero.";
    v.Campo = "TempoEstoque";
  } else {
    v.Resultado.HasError = false;
    v.Resultado.Value = true;
  }
  return v;
}

// Writes every row of the table, changed or not, and commits once at the end, so the database
// settings are stored together.
void Salvar(const TConfiguracoesLivres& c, db::TConnection& conexao, TDateTime agora) {
  bool ini = false;
  for (const TConfigLivre& l : Configuracoes()) {
    // Runs once, just before the first "Email" row; the flag keeps the later mailbox rows from
    // repeating it. These options go to the ini object and are not part of the database commit.
    if (!ini && std::string(l.Grupo) == "Email") {
      config::TNFe& nfe = TConfigIni::GetInstance().NFE();
      nfe.SetUsarUniDANFE(c.UsarUniDANFE);
      nfe.SetCaminhoUniDANFE(c.CaminhoUniDANFE);
      ini = true;
    }
    Variant v;
    switch (l.Tipo) {
      case T::Booleano: v = Variant(c.Booleano(l.Chave)); break;
      case T::Inteiro:
      case T::Certificado: v = Variant(int32_t{c.Inteiro(l.Chave)}); break;
      // Stamped with the time of saving and not with the loaded value, so dhEntradaContingencia,
      // the only row of this type, changes with each save.
      case T::DataHora: v = Variant::DateTime(agora); break;
      case T::Texto:
      case T::TipoEmissao: v = Variant(c.Texto(l.Chave)); break;
    }
    SetConfig(l.Grupo, l.Chave, v, conexao, false);
  }
  conexao.Commit();
}

// Looks for the CNPJ anywhere in the path, so it must be written the same way in both. The empty
// case is tested apart because find matches an empty text in any path.
bool ArquivoUniNFeDaEmpresa(const std::string& arquivo, const std::string& cnpj) {
  return !cnpj.empty() && arquivo.find(cnpj) != std::string::npos;
}

// The returned function keeps a reference to conexao, which must outlive it. The emitter is asked
// for when the function is called, not when it is made, and without one the result is just a
// cleared TReturnString.
TEscolhaCertificado EscolhaDoEmissor(db::TConnection& conexao) {
  return [&conexao] {
    nfe::TEmissorNFe* emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFe, conexao, nfe::toEnvioEmail);
    if (emissor) return emissor->SelecionarCertificado();
    TReturnString r;
    r.Clear();
    return r;
  };
}

// The certificate type is stored before the choice starts, so an emitter created by escolher
// already finds the selected tab's type. Nothing is committed here, and escolher must hold a
// function, since calling an empty one throws.
TReturnString EscolherNumeroSerie(db::TConnection& conexao, int abaCertificado, const TEscolhaCertificado& escolher) {
  SetConfig("NFe", "TipoCertificado", Variant(int32_t{abaCertificado}), conexao, false);
  return escolher();
}

}  // namespace configuracoes_livres
