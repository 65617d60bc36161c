# The counter sales of the day, through Vendas › Venda Balcão: the code field takes "quantity*code" and Enter, F6
# opens the finish dialog "Fechar Venda" (F1..F10 reach the payment types' fields, F12 pays), F8 with no sale open
# lists the recent NFC-e to cancel. After each sale the movement, the accounts, the stock, the NFC-e files and
# the receipt printer's file are checked.
import glob
import os
import subprocess

from day_contexto import ENVIADAS, IMPRESSORA, abrir_configuracoes, conferir, db, esperar, home, p, tela, tmp
from day_driver import Falha, _visivel

CHAVE_PIX = "11222333000181"


def _id_produto(nome):
    return int(db.numero(f"SELECT idProduto FROM produtos WHERE nome = '{nome}'"))


def _estoque(nome):
    return db.numero("SELECT COALESCE(SUM(e.estoque), 0) FROM produtos_estoque e JOIN produtos p"
                     f" ON p.idProduto = e.idProduto WHERE p.nome = '{nome}'")


def _movimentos():
    return int(db.numero("SELECT COUNT(*) FROM movimentacao"))


def _ultimo_movimento():
    # Keys are no count: a rolled-back insert leaves a gap.
    return int(db.numero("SELECT COALESCE(MAX(idMovimentacao), 0) FROM movimentacao"))


def _impresso():
    try:
        return open(IMPRESSORA, "rb").read().decode("latin-1")
    except OSError:
        return ""


def _impresso_desde(antes):
    """What the receipt printer got since: its file grows, or holds only the last print."""
    agora = _impresso()
    return agora[len(antes):] if agora.startswith(antes) else agora


def _alertas():
    return "; ".join(t for _, _, t in p.mensagens())


def _balcao():
    """The counter window, opened from the menu when it is not on screen."""
    if not p.existe("text", "CÓDIGO"):
        p.menu("Vendas", "Venda Balcão")
    w = p.janela("Venda Balcão")
    p.achar("text", "CÓDIGO", raiz=w, segundos=30)
    return w


def _sair(w):
    """"Sair": the counter closes (the program ends only with no window open)."""
    p.clicar_botao("Sair", raiz=w)
    esperar(20, "a venda balcão fechada", lambda: not p.existe("text", "CÓDIGO"))


def _lancar(w, texto):
    """Types an entry into the code field and confirms it with Enter."""
    p.preencher(p.achar("text", "CÓDIGO", raiz=w), texto)
    p.teclas("Return")


def _total(w, valor):
    esperar(20, f"o total {valor} na tela", lambda: p.existe("label", valor, raiz=w))


def _finalizar(w, pagamentos, troco, figura=None):
    """F6, the amounts typed into the payment types' fields, the change shown, F12 and the confirmation."""
    p.teclas("F6")
    d = p.janela("Fechar Venda")
    for tipo, valor in pagamentos:
        p.preencher(p.achar("text", contem=tipo, raiz=d), valor)
    campo = p.achar("text", "TROCO:", raiz=d)
    esperar(10, f"o troco {troco} no fechamento", lambda: p.texto(campo) == troco)
    if figura:
        tela(figura)
    p.teclas("F12")
    p.fechar_mensagem("Deseja pagar?", botao="Sim")
    return d


def _esperar_fim(w, segundos=120):
    """The sale done: the counter back to an empty sale ("CAIXA ABERTO"); a message on the way is a failure."""
    def pronto():
        if p.alertas():
            raise RuntimeError(_alertas())
        return p.existe("label", "CAIXA ABERTO", raiz=w) and p.existe("label", "0,00", raiz=w)
    try:
        esperar(segundos, "a venda finalizada e a tela limpa", pronto)
    except RuntimeError as e:
        raise Falha(f"a venda parou numa mensagem: {e}")


def _conta_da_venda(mov):
    """The accounts the sale's movement wrote: status, payment type's code and value of each."""
    return db.valor("SELECT GROUP_CONCAT(CONCAT_WS('|', status, codTipoPg, valor) ORDER BY idConta SEPARATOR ';')"
                    f" FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = {mov}")


def _xml_autorizado(chave):
    """The authorised note (the note with SEFAZ's answer) among the sent notes' files."""
    for f in sorted(glob.glob(os.path.join(ENVIADAS, "**", f"*{chave}*.xml"), recursive=True)):
        texto = open(f, encoding="utf-8", errors="replace").read()
        if "<protNFe" in texto and "<NFe" in texto:
            return f, texto
    vistos = [os.path.relpath(f, ENVIADAS) for f in glob.glob(os.path.join(ENVIADAS, "**", "*"), recursive=True)]
    raise Falha(f"o XML autorizado de {chave} não está nas enviadas (há: {vistos[:10]})")


def _conferir_xml(arquivo, esquema, id_assinado):
    r = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(home, "Schemas", esquema), arquivo],
                       capture_output=True, text=True)
    conferir(r.returncode == 0, f"{os.path.basename(arquivo)} não vale pelo schema {esquema}: {r.stderr[-600:]}")
    ca = os.path.join(os.environ["VELMORA_DAY_SEFAZ"], "CertificadosConfiaveis.pem")
    r = subprocess.run(["xmlsec1", "--verify", "--trusted-pem", ca, "--id-attr:Id", id_assinado, arquivo],
                       capture_output=True, text=True)
    conferir(r.returncode == 0, f"a assinatura de {os.path.basename(arquivo)} não confere: {r.stderr[-600:]}")


def _conferir_nfce(mov, impresso):
    """The sale's NFC-e authorised (cStat 100), its XML valid and signed, its DANFC-e on the receipt printer."""
    chave = db.valor(f"SELECT chaveNFe FROM movimentacao WHERE idMovimentacao = {mov}")
    conferir(len(chave) == 44 and chave[20:22] == "65", f"o movimento não tem a chave de uma NFC-e: {chave!r}")
    arquivo, texto = _xml_autorizado(chave)
    prot = texto[texto.index("<protNFe"):]
    conferir("<cStat>100</cStat>" in prot and f"<chNFe>{chave}</chNFe>" in prot,
             f"a NFC-e não está autorizada: {prot[:300]}")
    _conferir_xml(arquivo, "procNFe_v4.00.xsd", "infNFe")
    danfce = _impresso_desde(impresso)
    agrupada = " ".join(chave[i:i + 4] for i in range(0, 44, 4))
    conferir("documento auxiliar da nota fiscal de consumidor" in danfce.lower() and agrupada in danfce,
             f"o DANFC-e com a chave não foi impresso (a impressora recebeu {danfce[:200]!r})")
    return chave


def _sem_bloqueio_de_estoque(quantos):
    """The shop sells before its stock counts the day's entries: Manutenção › Configurações › Geral, "Bloquear
    estoque negativo" off, so that the sales go through; with the stock there it stays on."""
    if min(_estoque("CANETA AZUL"), _estoque("QUEIJO MINAS")) >= quantos:
        return
    w = abrir_configuracoes("Geral")
    p.marcar(p.achar("check box", "Bloquear estoque negativo", raiz=w), False)
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "o bloqueio de estoque desligado", lambda: db.valor(
        "SELECT valor FROM configuracoes WHERE grupo = 'InfoGeral' AND chave LIKE 'BloquearEstoque%'") == "False")
    if p.alertas():
        p.fechar_mensagem("")


def _responder(pergunta, texto):
    """An input box (a dialog with the question as its label): the text typed into its field, then Return."""
    achadas = []

    def aberta():
        achadas[:] = [d for d in p.todos(None, "dialog") if p.todos(d, "label", pergunta)]
        return bool(achadas)
    esperar(30, f"a pergunta {pergunta!r}", aberta)
    caixa = achadas[0]
    p.preencher(p.achar("text", raiz=caixa), texto)
    p.teclas("Return")
    # Each question is a box of its own: this one closes even when the same question comes again.
    esperar(30, f"a pergunta {pergunta!r} respondida", lambda: not _visivel(caixa))


def codigo_inexistente():
    """The issue's bad input at the counter: a product code that does not exist is refused, nothing written."""
    movimentos, contas = _movimentos(), db.numero("SELECT COUNT(*) FROM contas")
    w = _balcao()
    _lancar(w, "99999")
    p.esperar_mensagem("inexistente")
    tela("15-codigo-inexistente")
    texto = p.fechar_mensagem("inexistente")
    conferir("código" in texto, f"a mensagem do código que não existe: {texto}")
    conferir(not p.todos(w, "table cell", contem=" - "), "o código que não existe pôs uma linha na venda")
    conferir(p.existe("label", "CAIXA ABERTO", raiz=w), "o código que não existe abriu uma venda")
    conferir(_movimentos() == movimentos and db.numero("SELECT COUNT(*) FROM contas") == contas,
             "o código que não existe gravou um movimento ou uma conta")
    _sair(w)


def venda_dinheiro():
    """Two pens paid with 20,00 in cash: the change shown, one movement, one paid account, the stock down by 2."""
    _sem_bloqueio_de_estoque(10)
    caneta = _id_produto("CANETA AZUL")
    estoque, antes = _estoque("CANETA AZUL"), _movimentos()
    impresso = _impresso()
    w = _balcao()
    _lancar(w, f"2*{caneta}")
    _total(w, "9,00")
    p.achar("table cell", f"{caneta} - CANETA AZUL", raiz=w)
    tela("10-venda-balcao")
    _finalizar(w, [("DINHEIRO", "20,00")], "R$ 11,00", "11-finalizar")
    _esperar_fim(w)
    conferir(_movimentos() == antes + 1, f"a venda gravou {_movimentos() - antes} movimentos")
    novo = _ultimo_movimento()
    linha = db.valor("SELECT CONCAT_WS('|', modoMov, stMov, totalLiquido, troco) FROM movimentacao"
                     f" WHERE idMovimentacao = {novo}")
    conferir(linha.startswith("S|E|9.00|11"), f"o movimento da venda: {linha}")
    conferir(db.numero(f"SELECT SUM(qtde) FROM itens WHERE idMovimentacao = {novo}") == 2, "os itens da venda")
    contas = _conta_da_venda(novo)
    conferir(contas == "P|01|9.00", f"a conta da venda em dinheiro: {contas}")
    delta = _estoque("CANETA AZUL") - estoque
    conferir(delta == -2, f"o estoque da caneta mudou {delta}, não -2")
    # The shop issues NFC-e: the cash sale is one, its receipt shows the change.
    _conferir_nfce(novo, impresso)
    conferir("Troco R$" in _impresso_desde(impresso) and "11,00" in _impresso_desde(impresso),
             "o DANFC-e não mostra o troco")
    _sair(w)


def tipo_pix():
    """Cadastro › Tipos de PG › Adicionar: the shop's PIX with its static code and the company's CNPJ as key."""
    p.menu("Cadastro", "Tipos de PG")
    lista = p.janela("Lista de Formas de Pagamento")
    p.clicar_botao("Adicionar", raiz=lista)
    w = p.janela("Ficha de Formas de Pgto.")
    p.preencher(p.achar("text", "Cód. Pgto.", raiz=w), "17")
    p.preencher(p.achar("text", "Descrição", raiz=w), "PIX")
    p.escolher(p.apos_rotulo("Pag. NFCe/CFe", papel="combo box", raiz=w), "[17]")
    p.escolher(p.apos_rotulo("TipoChave", papel="combo box", raiz=w), "[C]")
    p.preencher(p.achar("text", "Chave Pix", raiz=w), CHAVE_PIX)
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("outro registro", botao="Não")
    linha = db.valor("SELECT CONCAT_WS('|', descricao, tPag, tpPix, tpChave, chavePix) FROM tipo_pg"
                     " WHERE codTipoPg = '17'")
    conferir(linha == f"PIX|17|E|C|{CHAVE_PIX}", f"o tipo de pagamento PIX gravado: {linha}")
    p.clicar_botao("Sair", raiz=p.janela("Lista de Formas de Pagamento"))


def venda_pix():
    """Half a kilo of cheese paid by PIX: the program's PIX dialog with its QR code, confirmed with Enter."""
    tipo_pix()
    queijo = _id_produto("QUEIJO MINAS")
    estoque, antes = _estoque("QUEIJO MINAS"), _movimentos()
    impresso = _impresso()
    w = _balcao()
    _lancar(w, f"0,5*{queijo}")
    _total(w, "19,95")
    # The whole amount by PIX: the cash field emptied first, then the PIX field.
    p.teclas("F6")
    d = p.janela("Fechar Venda")
    p.preencher(p.achar("text", contem="DINHEIRO", raiz=d), "0")
    p.preencher(p.achar("text", contem="PIX", raiz=d), "19,95")
    campo = p.achar("text", "TROCO:", raiz=d)
    esperar(10, "o troco zero no fechamento", lambda: p.texto(campo) == "R$ 0,00")
    p.teclas("F12")
    p.fechar_mensagem("Deseja pagar?", botao="Sim")
    p.achar("label", "Aguardando confirmação do operador...", segundos=30)
    figura = tela("13-pix")
    conferir(figura, "sem a tela do PIX para ler o QR code")
    # The code on screen is the shop's PIX key with the sale's amount (as the customer's bank app reads it).
    lido = subprocess.run(["zbarimg", "-q", "--raw", figura], capture_output=True, text=True).stdout.strip()
    conferir(f"0114{CHAVE_PIX}" in lido and "540519.95" in lido, f"o QR code do PIX na tela: {lido!r}")
    p.teclas("Return")
    _esperar_fim(w)
    conferir(_movimentos() == antes + 1, f"a venda por PIX gravou {_movimentos() - antes} movimentos")
    novo = _ultimo_movimento()
    contas = _conta_da_venda(novo)
    conferir(contas.split("|")[1:] == ["17", "19.95"], f"a conta da venda por PIX: {contas}")
    delta = round(_estoque("QUEIJO MINAS") - estoque, 3)
    conferir(delta == -0.5, f"o estoque do queijo mudou {delta}, não -0,5")
    _, texto = _xml_autorizado(_conferir_nfce(novo, impresso))
    conferir("<tPag>17</tPag>" in texto, "a NFC-e não leva o pagamento PIX (tPag 17)")
    _sair(w)


def venda_nfce():
    """A pen and 250 g of cheese for Maria da Silva with her CPF on the note: the NFC-e authorised by SEFAZ, its
    XML kept with the sent notes, its DANFC-e printed on the receipt printer."""
    caneta, queijo = _id_produto("CANETA AZUL"), _id_produto("QUEIJO MINAS")
    antes, impresso = _movimentos(), _impresso()
    w = _balcao()
    _lancar(w, f"1*{caneta}")
    _lancar(w, f"0,25*{queijo}")
    _total(w, "14,48")
    # The first item unlocks the consumer's fields.
    p.preencher(p.achar("text", "Nome", raiz=w), "Maria da Silva")
    p.preencher(p.achar("text", "CPF/CNPJ", raiz=w), "52998224725")
    tela("12-nfce")
    _finalizar(w, [("DINHEIRO", "14,48")], "R$ 0,00")
    _esperar_fim(w)
    conferir(_movimentos() == antes + 1, f"a venda com NFC-e gravou {_movimentos() - antes} movimentos")
    novo = _ultimo_movimento()
    chave = _conferir_nfce(novo, impresso)
    _, texto = _xml_autorizado(chave)
    conferir("<CPF>52998224725</CPF>" in texto, "a NFC-e não leva o CPF da consumidora")
    _sair(w)


def cancelar_nfce():
    """F8 with no sale open: the recent NFC-e listed, the day's last one chosen, a reason, SEFAZ's cancellation
    recorded; the movement cancelled, its stock back and no account left open."""
    # The day's last NFC-e, the one with Maria's CPF.
    mov = int(db.numero("SELECT COALESCE(MAX(idMovimentacao), 0) FROM movimentacao"
                        " WHERE tpNota = 'NFCe' AND stMov = 'E'"))
    conferir(mov > 0, "não há NFC-e do dia para cancelar")
    chave = db.valor(f"SELECT chaveNFe FROM movimentacao WHERE idMovimentacao = {mov}")
    itens = db.valor("SELECT GROUP_CONCAT(CONCAT_WS('|', idProduto, qtde) ORDER BY idProduto SEPARATOR ';')"
                     f" FROM itens WHERE idMovimentacao = {mov}")
    antes = {nome: _estoque(nome) for nome in ("CANETA AZUL", "QUEIJO MINAS")}
    impresso = _impresso()
    w = _balcao()
    p.teclas("F8")
    p.fechar_mensagem("Deseja cancelar venda anteriores?", botao="Sim")
    lista = p.janela("Cancelamento NFC-e - Ultímos cupons emitidos em 24 Horas")
    p.clicar(p.achar("table cell", chave, raiz=lista))
    tela("14-cancelar-nfce")
    p.clicar_botao("OK", raiz=lista)
    # Too short a reason is asked for again.
    _responder("Informe o motivo do cancelamento.", "Erro")
    _responder("Informe o motivo do cancelamento.", "Cliente desistiu da compra")
    esperar(120, "a NFC-e cancelada no movimento",
            lambda: db.valor(f"SELECT stMov FROM movimentacao WHERE idMovimentacao = {mov}") == "C")
    if p.alertas():
        raise Falha(f"o cancelamento terminou numa mensagem: {_alertas()}")
    abertas = db.numero(f"SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = {mov} AND status <> 'C'")
    conferir(abertas == 0, f"o cancelamento deixou {abertas:.0f} contas da venda sem cancelar")
    for nome, qtde in (("CANETA AZUL", 1), ("QUEIJO MINAS", 0.25)):
        delta = round(_estoque(nome) - antes[nome], 3)
        conferir(delta == qtde, f"o estoque de {nome} voltou {delta}, não {qtde} (itens {itens})")
    eventos = [f for f in glob.glob(os.path.join(tmp, "nfe", "**", f"*{chave}*.xml"), recursive=True)
               if "110111" in open(f, errors="replace").read() and "<retEvento" in open(f, errors="replace").read()]
    conferir(eventos, f"o evento de cancelamento de {chave} não foi gravado")
    texto = open(eventos[0], encoding="utf-8", errors="replace").read()
    conferir("<cStat>135</cStat>" in texto, f"a SEFAZ não registrou o cancelamento: {texto[-400:]}")
    conferir("<xJust>Cliente desistiu da compra</xJust>" in texto, "o evento não leva o motivo digitado")
    _conferir_xml(eventos[0], "procEventoCancNFe_v1.00.xsd", "infEvento")
    # With the receipts printed, the cancellation is printed without a question.
    cancelamento = _impresso_desde(impresso)
    conferir("110111" in cancelamento and "Cliente desistiu da compra" in cancelamento,
             f"o cancelamento não foi impresso (a impressora recebeu {cancelamento[:200]!r})")
    _sair(w)


def venda_produto_da_nota():
    """Two of the product the shop created from the supplier's note ("Cadastrar"), paid in cash: it sells with its
    taxes, the NFC-e authorised and printed, its stock down by 2."""
    nome = "CAMISETA ALGODAO 1"
    produto = _id_produto(nome)
    conferir(produto > 0, f"o produto {nome} da nota não existe")
    estoque, antes, impresso = _estoque(nome), _movimentos(), _impresso()
    w = _balcao()
    _lancar(w, f"2*{produto}")
    _total(w, "13,00")
    _finalizar(w, [("DINHEIRO", "20,00")], "R$ 7,00")
    _esperar_fim(w)
    conferir(_movimentos() == antes + 1, f"a venda gravou {_movimentos() - antes} movimentos")
    novo = _ultimo_movimento()
    _, texto = _xml_autorizado(_conferir_nfce(novo, impresso))
    conferir("<NCM>61091000</NCM>" in texto, "a NFC-e não leva o NCM que o produto trouxe da nota")
    delta = _estoque(nome) - estoque
    conferir(delta == -2, f"o estoque do produto da nota mudou {delta}, não -2")
    _sair(w)
