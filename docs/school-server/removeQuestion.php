<?php
// POST question, tableName: deletes one question of that text from the test, the first in the
// list's order, and says how many went (0 when the test holds none of that text).
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('POST');
    $form = fields('question', 'tableName');
    $db = database();
    $db->beginTransaction();
    $find = $db->prepare(
        'SELECT id FROM questions WHERE table_name = ? AND question = ? ORDER BY id LIMIT 1');
    $find->execute([$form['tableName'], $form['question']]);
    $id = $find->fetchColumn();
    $removed = 0;
    if ($id !== false) {
        $delete = $db->prepare('DELETE FROM questions WHERE id = ?');
        $delete->execute([$id]);
        $removed = $delete->rowCount();
    }
    $db->commit();
    reply(200, ['removed' => $removed]);
});
