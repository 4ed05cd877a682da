-- Pending work for the start-up checks of the demo, beside sql/demo_dados.sql (which already
-- gives each check one finding): a few more rows so that counts above one show up.
-- The server guard never runs beside the demo's embedded database, so its warning always shows;
-- scripts/demo.sh lays out the NF-e monitor file and the outbox messages.
-- Statements end with ";" at the end of a line.

-- A cancelled document whose NF-e has no cancellation protocol: a second unanswered NF-e.
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_SITUACAO_ORCAMENTO, ID_ST_NF,
    ID_DOC_DUPLICA2, DT_EMISSAO)
values (30, 5102, null, 4, 8, current_date - 5);
insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, QT_MEDIA_RESPOSTA_NFE,
    NO_PROTOCOLO_NFE, NO_PROT_CANCEL_NFE, ID_AMBIENTE_NFE)
values (30, '35241112345678000190550010000000301000000300', 204, 1, '135240000000030', null, 1);

-- A second numbering void without an answer.
insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values (30, null);

-- A second receivable boleto not printed yet.
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (30, 2, -3, current_date - 8, current_date + 10, null, 120.00, null);

commit;
