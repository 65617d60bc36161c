/*
 * Lays out the A4 page of a voided number range and fills it from the answer to the voiding
 * request. The constructor builds the bands with fixed captions and empty value labels, and hooks
 * RLInutBeforePrint to the report. When the report starts, that handler sets margins and fonts,
 * then finds bands and labels by name and writes their values, so a name changed in the
 * constructor must change in the handler too. fpDANFe and fpInutNFe must be set before the report
 * runs; fpNFe may stay null, which hides the emitter's box.
 */
#include "printing/danfe/danfe_inut_rl.h"

#include "dfe/date_encoding.h"
#include "dfe/document_format.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_rl_controles.h"

namespace nfe {

using namespace danferl;

// A namespace-level const has internal linkage by default; the extern declaration in the header is
// what lets other units link to this one.
const char* const kCreditoInutilizacao = "Documento emitido por sistema de gestão comercial";

namespace {

// Width in pixels shared by the boxes. The cells of each row add up to it, so widening one cell
// means narrowing another in the same row.
constexpr int kLarguraInut = 740;

report::TFont LegendaInut() { return FontePixels("Times New Roman", 7); }
report::TFont ValorInut(bool ANegrito = false) { return FontePixels("Times New Roman", 13, ANegrito); }

// A framed cell: caption at its top, value under it.
report::TLabel& Celula(report::TControlOwner& ABanda, const std::string& ANome, const std::string& ALegenda,
                       int ALeft, int ATop, int AWidth, int AHeight = 34,
                       report::TAlignment AAlinhamento = report::TAlignment::Left, bool ANegrito = false) {
  // Three controls come from one name: ANome_Caixa, ANome_Legenda and ANome itself, and the
  // handler looks up the last. With the default height of 34 the value starts 14 below the top and
  // is 18 high, ending 2 pixels above the frame's bottom.
  Caixa(ABanda, ANome + "_Caixa", ALeft, ATop, AWidth, AHeight);
  Rotulo(ABanda, ANome + "_Legenda", ALegenda, ALeft + 3, ATop + 2, AWidth - 6, 10, LegendaInut());
  return Rotulo(ABanda, ANome, "", ALeft + 3, ATop + 14, AWidth - 6, AHeight - 16, ValorInut(ANegrito),
                AAlinhamento);
}

}  // namespace

TfrmNFeDAInutRLRetrato::TfrmNFeDAInutRLRetrato() {
  RLInu.Name = "RLNFeInut";

  // The frames are drawn 2 pixels wide on paper; the PDF draws every rectangle with 1 pixel.
  auto& titulo = RLInu.AddBand("rlb_01_Titulo", report::TBandType::Title, 70);
  // The box is 6 pixels shorter than its band (64 of 70), which leaves the gap before the next
  // box. The emitter's and the voiding's bands keep the same gap.
  Caixa(titulo, "rls_01_Titulo", 0, 0, kLarguraInut, 64, 2);
  Rotulo(titulo, "rllLinha1", "INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", 4, 6, 732, 22,
         FontePixels("Times New Roman", 16, true), report::TAlignment::Center);
  Rotulo(titulo, "rllLinha2", "Não possui valor fiscal, simples representação do fato indicado abaixo.", 4, 30, 732,
         14, FontePixels("Times New Roman", 10), report::TAlignment::Center);
  Rotulo(titulo, "rllLinha3", "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.", 4, 46, 732, 14,
         FontePixels("Times New Roman", 10), report::TAlignment::Center);

  auto& emitente = RLInu.AddBand("rlb_02_Emitente", report::TBandType::Title, 124);
  // Hidden until the handler knows whether a note was given.
  emitente.Visible = false;
  Caixa(emitente, "rls_02_Emitente", 0, 0, kLarguraInut, 118, 2);
  Rotulo(emitente, "rllTituloEmitente", "EMITENTE", 4, 3, 300, 14, FontePixels("Times New Roman", 11, true));
  // The rows stack without gaps below the 20-pixel heading: 20 + 34 = 54, 54 + 30 = 84, 84 + 34 =
  // 118, the height of the outer box. Across, 530 + 210, 390 + 230 + 120 and 310 + 190 + 60 + 180
  // each make 740.
  Celula(emitente, "rllEmitNome", "NOME / RAZÃO SOCIAL", 0, 20, 530);
  Celula(emitente, "rllEmitCNPJ", "CNPJ / CPF", 530, 20, 210);
  Celula(emitente, "rllEmitEndereco", "ENDEREÇO", 0, 54, 390, 30);
  Celula(emitente, "rllEmitBairro", "BAIRRO / DISTRITO", 390, 54, 230, 30);
  Celula(emitente, "rllEmitCEP", "CEP", 620, 54, 120, 30);
  Celula(emitente, "rllEmitCidade", "MUNICÍPIO", 0, 84, 310, 34);
  Celula(emitente, "rllEmitFone", "FONE / FAX", 310, 84, 190, 34);
  Celula(emitente, "rllEmitUF", "UF", 500, 84, 60, 34);
  Celula(emitente, "rllEmitIE", "INSCRIÇÃO ESTADUAL", 560, 84, 180, 34);

  auto& inutilizacao = RLInu.AddBand("rlb_03_Inutilizacao", report::TBandType::Title, 236);
  Caixa(inutilizacao, "rls_03_Inutilizacao", 0, 0, kLarguraInut, 230, 2);
  Rotulo(inutilizacao, "rllTituloEvento", "INUTILIZAÇÃO DE NUMERAÇÃO", 4, 4, 732, 14,
         FontePixels("Times New Roman", 11, true));
  Linha(inutilizacao, "rlsTituloEvento", 0, 20, kLarguraInut, 1);
  // Three rows of 34 start at 22, 56 and 90 and end at 124, where the justification's box begins;
  // its 106 pixels reach 230, the bottom of the outer frame.
  Celula(inutilizacao, "rllOrgao", "ORGÃO", 0, 22, 120, 34, report::TAlignment::Center);
  Celula(inutilizacao, "rllTipoAmbiente", "AMBIENTE", 120, 22, 620, 34, report::TAlignment::Left, true);
  Celula(inutilizacao, "rllAno", "ANO", 0, 56, 120, 34, report::TAlignment::Center);
  Celula(inutilizacao, "rllModelo", "MODELO", 120, 56, 120, 34, report::TAlignment::Center);
  Celula(inutilizacao, "rllSerie", "SÉRIE", 240, 56, 120, 34, report::TAlignment::Center);
  Celula(inutilizacao, "rllNumeracao", "NÚMERAÇÃO INUTILIZADA", 360, 56, 380, 34, report::TAlignment::Center);
  Celula(inutilizacao, "rllStatus", "STATUS", 0, 90, 440);
  Celula(inutilizacao, "rllProtocolo", "Nº PROTOCOLO", 440, 90, 300);
  Caixa(inutilizacao, "rllJustificativa_Caixa", 0, 124, kLarguraInut, 106);
  Rotulo(inutilizacao, "rllJustificativa_Legenda", "JUSTIFICATIVA", 3, 126, 300, 10, LegendaInut());
  // A memo rather than a label, because the justification can run over several lines. It ends at
  // 138 + 88 = 226, inside the frame that ends at 230.
  auto& justificativa = inutilizacao.Add<report::TMemo>("rllJustificativa", 3, 138, 734, 88);
  justificativa.Font = ValorInut();
  justificativa.WholeLinesOnly = true;

  auto& rodape = RLInu.AddBand("rlb_07_Rodape", report::TBandType::Footer, 20);
  rodape.AlignToBottom = true;
  Linha(rodape, "rlsRodape", 0, 0, kLarguraInut, 2);
  Rotulo(rodape, "rllDataHoraImpressao", "", 0, 4, 400, 14, FontePixels("Times New Roman", 9));
  Rotulo(rodape, "rllblSistema", "", 400, 4, 340, 14, FontePixels("Times New Roman", 9), report::TAlignment::Right);

  // The lambda keeps a plain pointer to this form. That holds because the form cannot be copied
  // and owns the report that calls it.
  RLInu.BeforePrint = [this](report::TReport&, bool&) { RLInutBeforePrint(); };
}

void TfrmNFeDAInutRLRetrato::RLInutBeforePrint() {
  TDFeReportFortes::AjustarMargem(RLInu, *fpDANFe);
  // The flag keeps the fonts from being applied again to the same controls if the handler runs
  // more than once.
  if (!FFontesAplicadas) AplicarFonteDANFe(RLInu, fpDANFe->Fonte, false);
  FFontesAplicadas = true;

  // Year, model, series and range are read from the answer, not from the request, so the page
  // shows what was answered.
  const TRetInutNFe& retorno = fpInutNFe->RetInutNFe();
  RLInu.Title = "Inutilização";

  // The result of FindBand is dereferenced at once, so the name must be exactly the one given in
  // the constructor.
  report::TBand& emitente = *RLInu.FindBand("rlb_02_Emitente");
  // The emitter's box prints when the voiding comes with a note.
  emitente.Visible = fpNFe != nullptr;
  if (fpNFe) {
    const TEmit& emit = fpNFe->Emit;
    emitente.Control<report::TLabel>("rllEmitNome").Caption = emit.xNome;
    emitente.Control<report::TLabel>("rllEmitCNPJ").Caption = FormatarCNPJouCPF(emit.CNPJCPF);
    emitente.Control<report::TLabel>("rllEmitEndereco").Caption = EnderecoCaixa(emit.EnderEmit);
    emitente.Control<report::TLabel>("rllEmitBairro").Caption = emit.EnderEmit.xBairro;
    emitente.Control<report::TLabel>("rllEmitCEP").Caption = FormatarCEPInteiro(emit.EnderEmit.CEP);
    emitente.Control<report::TLabel>("rllEmitCidade").Caption = emit.EnderEmit.xMun;
    emitente.Control<report::TLabel>("rllEmitFone").Caption = FormatarFone(emit.EnderEmit.fone);
    emitente.Control<report::TLabel>("rllEmitUF").Caption = emit.EnderEmit.UF;
    emitente.Control<report::TLabel>("rllEmitIE").Caption = emit.IE;
  }

  report::TBand& banda = *RLInu.FindBand("rlb_03_Inutilizacao");
  auto valor = [&banda](const std::string& ANome, const std::string& ATexto) {
    banda.Control<report::TLabel>(ANome).Caption = ATexto;
  };
  valor("rllOrgao", std::to_string(retorno.cUF));
  // Anything other than taProducao is printed as having no fiscal value.
  valor("rllTipoAmbiente", retorno.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL");
  valor("rllAno", std::to_string(retorno.ano));
  valor("rllModelo", std::to_string(retorno.Modelo));
  valor("rllSerie", std::to_string(retorno.Serie));
  // A range from 10 to 15 prints as "10 a 15", and a single number repeats itself, as "10 a 10".
  valor("rllNumeracao", std::to_string(retorno.nNFIni) + " a " + std::to_string(retorno.nNFFin));
  valor("rllStatus", std::to_string(retorno.cStat) + " - " + retorno.xMotivo);
  valor("rllProtocolo", retorno.nProt + " " + FormatarDataHoraBR(retorno.dhRecbto));
  banda.Control<report::TMemo>("rllJustificativa").SetText(retorno.xJust);

  report::TBand& rodape = *RLInu.FindBand("rlb_07_Rodape");
  rodape.Control<report::TLabel>("rllDataHoraImpressao").Caption =
      "DATA E HORA DA IMPRESSÃO: " + FormatarDataHoraBR(Now());
  // System and user are joined by a dash when both are set: "ERP" and "caixa1" give "ERP -
  // caixa1". With one of them missing the other stands alone, and with neither the fixed credit is
  // printed. Sistema is trimmed first, so blanks alone count as missing.
  std::string sistema = Trim(fpDANFe->Sistema);
  if (!fpDANFe->Usuario.empty()) sistema = sistema.empty() ? fpDANFe->Usuario : sistema + " - " + fpDANFe->Usuario;
  if (sistema.empty()) sistema = kCreditoInutilizacao;
  rodape.Control<report::TLabel>("rllblSistema").Caption = sistema;
}

void RegistrarLayoutInutilizacaoDANFeRetrato() {
  // The maker builds a new form at each call, since a form holds the state of a single document.
  RegistrarLayoutInutilizacaoDANFe([] { return std::make_unique<TfrmNFeDAInutRLRetrato>(); });
}

}  // namespace nfe
